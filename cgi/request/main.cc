// data.cgi: started by the web server once per request.
#include "request/request_entry.h"

int main() { return run_request_entry(); }
