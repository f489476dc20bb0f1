#!/usr/bin/env bash
# Stands in for doorlock-sim where a test starts the simulator through a
# script of the project (RV_SIM names it to scripts/sim-lab.sh and
# scripts/demo.sh): runs the simulator $RV_RECORDED_SIM with the same
# arguments, standard input, output and error, and when it has ended writes
# its exit status (128+N for an end by signal N) to the file $RV_SIM_END,
# for check_sim_end in lab_processes.sh.  INT and TERM sent to the recorder
# do not end it before the simulator: the lab's teardown and a Ctrl-C reach
# the simulator itself.  A recorder killed outright writes nothing, and the
# test then finds no end.
set -u
trap : INT TERM
"$RV_RECORDED_SIM" "$@"
status=$?
# Written by the shell itself: a helper process such as mv, started while
# the lab's teardown sends TERM to every process in the lab, would be ended
# by it and leave no end behind.
echo "$status" >"$RV_SIM_END"
exit "$status"
