#pragma once
// The IPv4 addresses of one of the lab workstation's links, changed by a test
// as an administrator would (`ip addr add ... label lab0:0`) and put back as
// the lab made them when the object goes.  Every command names the lab's
// workstation namespace, so nothing outside the lab is ever touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/SimProbe.h"

class LabLinkAddresses {
public:
    explicit LabLinkAddresses(std::string link) : link_(std::move(link)) {}
    ~LabLinkAddresses()
    {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
            EXPECT_TRUE(Run(*it)) << *it;
    }
    LabLinkAddresses(const LabLinkAddresses&) = delete;
    LabLinkAddresses& operator=(const LabLinkAddresses&) = delete;

    // Adds the address ("198.18.200.1/16") under the label.
    ::testing::AssertionResult Add(const std::string& address, const std::string& label)
    {
        if (::testing::AssertionResult added = Run(AddCommand(address, label)); !added)
            return added;
        undo_.push_back("addr del " + address + " dev " + link_);
        return ::testing::AssertionSuccess();
    }

    // Gives an address the link holds a label of its own.  The address is
    // taken away and added again under the label; meanwhile a stand-in
    // address keeps the link from being left without any, which would take
    // the routes through it away too.
    ::testing::AssertionResult Relabel(const std::string& address, const std::string& label)
    {
        const std::string standIn = "192.0.2.77/32";
        for (const std::string& command :
             {AddCommand(standIn, link_), "addr del " + address + " dev " + link_,
              AddCommand(address, label), "addr del " + standIn + " dev " + link_}) {
            if (::testing::AssertionResult done = Run(command); !done)
                return done;
        }
        undo_.push_back("addr del " + standIn + " dev " + link_);
        undo_.push_back(AddCommand(address, link_));
        undo_.push_back("addr del " + address + " dev " + link_);
        undo_.push_back(AddCommand(standIn, link_));
        return ::testing::AssertionSuccess();
    }

private:
    std::string AddCommand(const std::string& address, const std::string& label) const
    {
        return "addr add " + address + " brd + dev " + link_ + " label " + label;
    }

    // `ip` in the lab's workstation namespace.
    static ::testing::AssertionResult Run(const std::string& arguments)
    {
        const std::string ns = probe::labVariable("LAB_WS_NS");
        if (ns.empty())
            return ::testing::AssertionFailure() << "no lab workstation namespace";
        const std::string command = "ip -n " + ns + " " + arguments;
        if (std::system(command.c_str()) != 0)
            return ::testing::AssertionFailure() << "failed: " << command;
        return ::testing::AssertionSuccess();
    }

    std::string link_;
    std::vector<std::string> undo_;
};
