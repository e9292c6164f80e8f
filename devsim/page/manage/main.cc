// manage.cgi: started by the web server once per request.
#include "manage_request.h"

int main() { return run_manage_request(); }
