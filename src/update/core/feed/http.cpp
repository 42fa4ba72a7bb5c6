/*
 * Supplies the case-insensitive header lookup of HttpResponse and the texts used for transport and
 * status messages. status_text prefers the fixed table in canonical_reason over whatever reason
 * phrase the server sent, falling back to the server's phrase and then to a placeholder.
 */
#include "update/core/feed/http.hpp"

#include "lib/text.hpp"

namespace quorvale::update {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // A linear scan returning the first match, so "content-length" finds "Content-Length"; a
    // repeated header yields only its first value.
    if (ascii_iequal(k, name)) return v;
  }
  return std::nullopt;
}

namespace {

std::string_view canonical_reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 418:
      return "I'm a teapot";
    case 429:
      return "Too Many Requests";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      // Codes outside the table give an empty view, which status_text treats as having no standard
      // phrase.
      return "";
  }
}

}  // namespace

std::string body_too_large_text(std::uint64_t limit) {
  return "the response body is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::string status_text(int status, std::string_view server_reason) {
  std::string_view reason = canonical_reason(status);
  // E.g. 404 with "Nope" gives "404 Not Found"; 499 with "Client Closed" gives "499 Client
  // Closed"; 499 with an empty reason gives "499 <unknown status code>".
  if (reason.empty()) reason = server_reason;
  if (reason.empty()) reason = "<unknown status code>";
  return std::to_string(status) + " " + std::string(reason);
}

}  // namespace quorvale::update
