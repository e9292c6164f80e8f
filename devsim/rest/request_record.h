// The record of what the REST service was asked: one JSON object per line
// ({"time", "method", "path", "body", "status"}), appended to a file that
// tests read. Each line is written with one write call.
#pragma once

#include "http_request.h"

void recordRequest(const char *record_path, const HttpRequest *request, int status);
