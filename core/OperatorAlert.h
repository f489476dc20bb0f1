#pragma once
// The operator alert: the low, middle and high tone one after the other,
// sounded while a prompt waits for the person at the bench.  Alerts never
// pile up behind the player: one asked for while the player still sounds
// waits behind it, at most one waits, and a further request meanwhile adds
// nothing.  Pump, once per timer tick, starts the waiting alert when the
// player has fallen silent; Drop forgets it once the person has acted or
// the run is over, so that the sound stops with the alert already playing.

class ToneSink;

class OperatorAlert {
public:
    explicit OperatorAlert(ToneSink& sink);

    // Sounds the alert now, or after the one the player still sounds.
    void Sound();
    // Starts the waiting alert once the player is silent.
    void Pump();
    // Forgets the waiting alert; the one playing ends by itself.
    void Drop();

    bool Waiting() const { return waiting_; }

private:
    void Start();

    ToneSink& sink_;
    bool waiting_ = false;
};
