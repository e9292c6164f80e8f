// data.cgi: started by the web server once per request.
#include "entry/request_entry.h"

int main() { return run_request_entry(); }
