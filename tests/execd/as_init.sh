#!/bin/sh
# Runs a test as the child of the sandbox's first process, which reaps the
# servers that the client call leaves behind, as the device's init does.
# Without it they stay as zombies that killall still finds and signals.
"$@" &
wait $!
