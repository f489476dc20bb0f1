// The gate that keeps one failure box of a socket open at a time: a box
// asked for while another of the same gate is open is not shown, a box of
// another gate is, and the gate opens again once its box is answered.

#include "core/FailureBoxGate.h"

#include <gtest/gtest.h>

#include "core/WinsockErrors.h"
#include "support/RecordingReporter.h"

namespace {

using Kind = ReportCall::Kind;

TEST(FailureBoxGate, OneBoxPerGateAtATime)
{
    RecordingReporter reporter;
    FailureBoxGate command;
    FailureBoxGate listener;
    auto box = [&](FailureBoxGate& gate, const char* caption) {
        return gate.Show([&] { return reporter.AskOperator("", "failed", caption, Mb::IconError); });
    };

    // Boxes are answered as they close: the inner one first.
    reporter.ScriptAnswer(Mb::IdCancel);
    reporter.ScriptAnswer(Mb::IdYes);
    int inner = -1;
    int other = -1;
    reporter.WhileBoxOpen([&] {
        if (reporter.BoxesOpen() > 1)
            return;
        EXPECT_TRUE(command.IsBoxOpen());
        inner = box(command, "COMMAND");
        other = box(listener, "LISTENER");
    });
    EXPECT_EQ(box(command, "COMMAND"), Mb::IdYes) << "the box's own answer";
    EXPECT_EQ(inner, FailureBoxGate::NotShown);
    EXPECT_EQ(other, Mb::IdCancel) << "another socket's box is shown";
    EXPECT_FALSE(command.IsBoxOpen());

    reporter.WhileBoxOpen({});
    EXPECT_EQ(box(command, "COMMAND"), Mb::IdOk) << "open again after the answer";

    std::vector<std::string> captions;
    for (const ReportCall& call : reporter.Calls(Kind::AskOperator))
        captions.push_back(call.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"COMMAND", "LISTENER", "COMMAND"}));
}

TEST(FailureBoxGate, ASocketErrorWhileItsBoxIsOpenKeepsOnlyItsStatusLine)
{
    RecordingReporter reporter;
    FailureBoxGate gate;
    reporter.WhileBoxOpen([&] {
        if (reporter.BoxesOpen() == 1) {
            EXPECT_EQ(gate.ShowSocketError(reporter, "<T> ", "Failed! ", "FAILED", 10054),
                      FailureBoxGate::NotShown);
        }
    });
    EXPECT_EQ(gate.ShowSocketError(reporter, "<T> ", "Failed! ", "FAILED", 10040), Mb::IdOk);

    EXPECT_EQ(reporter.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::SocketError("<T> ", "Failed! ", "FAILED", 10040),
                  ReportCall::Status("<T> ", WinsockErrorDescription(10054))}));
}

}  // namespace
