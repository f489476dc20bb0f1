// The operator alert and the one alert that may wait behind it.

#include "core/OperatorAlert.h"

#include "core/Tones.h"

OperatorAlert::OperatorAlert(ToneSink& sink) : sink_(sink) {}

void OperatorAlert::Sound()
{
    if (sink_.Playing()) {
        waiting_ = true;
        return;
    }
    Start();
}

void OperatorAlert::Pump()
{
    if (waiting_ && !sink_.Playing())
        Start();
}

void OperatorAlert::Drop()
{
    waiting_ = false;
}

void OperatorAlert::Start()
{
    waiting_ = false;
    ToneLow(sink_);
    ToneMid(sink_);
    ToneHigh(sink_);
}
