#include "store_name.h"

namespace record_store {
namespace {

constexpr const char *kSchemes[] = {"postgresql://", "postgres://"};
constexpr const char *kMask = "***";

// Masks the value of every password= parameter after the '?' at query.
void mask_parameters(std::string &uri, size_t query) {
  for (size_t at = query; at < uri.size();) {
    size_t end = uri.find('&', at + 1);
    if (end == std::string::npos) end = uri.size();
    size_t start = at + 1;
    const std::string key = "password=";
    if (uri.compare(start, key.size(), key) == 0) {
      uri.replace(start + key.size(), end - start - key.size(), kMask);
      end = start + key.size() + std::string(kMask).size();
    }
    at = end;
  }
}

}  // namespace

bool is_server_uri(const std::string &name) {
  for (const char *scheme : kSchemes)
    if (name.compare(0, std::string(scheme).size(), scheme) == 0) return true;
  return false;
}

std::string shown_store_name(const std::string &name) {
  if (!is_server_uri(name)) return name;
  std::string uri = name;
  size_t authority = uri.find("://") + 3;
  size_t query = uri.find('?', authority);
  // The user part ends at the last '@' before the query: a password may
  // hold '@' and '/' written as they are.
  size_t at = uri.rfind('@', query == std::string::npos ? uri.size() : query);
  if (at != std::string::npos && at >= authority) {
    size_t colon = uri.find(':', authority);
    if (colon != std::string::npos && colon < at)
      uri.replace(colon + 1, at - colon - 1, kMask);
  }
  query = uri.find('?', authority);
  if (query != std::string::npos) mask_parameters(uri, query);
  return uri;
}

}  // namespace record_store
