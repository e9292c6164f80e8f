// An entry in the switch's log: a POST to its REST service on the loopback
// interface, as the device's own programs send them.
#pragma once

// Sends {"Priority": priority,"Log": text,"Type": type} (texts escaped).
// Gives 0 when the service answered 2xx, -1 otherwise; every step is
// bounded in time, so a service that does not answer delays by seconds.
int rest_log(int priority, const char *text, const char *type);
