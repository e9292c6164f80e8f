"""The test library of the whole-program tests, benchmarks and the browser
test: checks and their report, the device sandbox, captured program runs,
files, the web server, and firmware images. See tests/lib/README.md."""
