// The least a program can do: the yardstick for the start of a CGI.
int main() { return 0; }
