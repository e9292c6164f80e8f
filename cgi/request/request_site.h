// Whether the browser marks a request as sent by a page of another site: a
// link, an image or a form elsewhere that an administrator's browser
// follows. Clients that send neither header (the device's own components,
// scripts, curl) are not marked.
#pragma once

// 1 when fetch_site (the Sec-Fetch-Site header) is "cross-site", or origin
// (the Origin header) is given and is not this server's own: "http://" or
// "https://" followed by host (the Host header, the same letters in any
// case). An origin of "null" is no server's own. Else 0. Null texts count
// as absent headers.
int request_from_other_site(const char *fetch_site, const char *origin, const char *host);

// The same for the request of this process: HTTP_SEC_FETCH_SITE,
// HTTP_ORIGIN and HTTP_HOST of the CGI environment.
int cgi_request_from_other_site();
