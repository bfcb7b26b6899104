#include "server_name.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace record_store::postgres {
namespace {

constexpr const char *kSchemes[] = {"postgresql://", "postgres://"};
constexpr const char *kMask = "***";

size_t scheme_length(const std::string &name) {
  for (const char *scheme : kSchemes)
    if (name.compare(0, std::strlen(scheme), scheme) == 0)
      return std::strlen(scheme);
  return 0;
}

bool is_password_key(std::string key) {
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key == "password";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX as libpq decodes it in a URI; a token it would refuse stays as is.
std::string percent_decoded(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (text[i] == '%' && high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A stretch of the name that holds a password: [begin, end).
struct Span {
  size_t begin, end;
};

// The values of the URI's password parameters, in any letter case and
// percent-encoding of the key, wherever a '?' or '&' starts one.
void uri_parameter_passwords(const std::string &uri, size_t from,
                             std::vector<Span> &out) {
  for (size_t at = uri.find_first_of("?&", from); at != std::string::npos;) {
    size_t end = uri.find('&', at + 1);
    if (end == std::string::npos) end = uri.size();
    size_t equals = uri.find('=', at + 1);
    if (equals != std::string::npos && equals < end &&
        is_password_key(percent_decoded(uri.substr(at + 1, equals - at - 1))))
      out.push_back({equals + 1, end});
    at = uri.find_first_of("?&", end);
  }
}

// The password of the URI's user part.  libpq ends that part at its first
// '@' or '/'; a password written with '@', '/' or '?' as they are is
// masked whole all the same, up to the last '@' before the parameters.
void uri_user_password(const std::string &uri, size_t authority,
                       std::vector<Span> &out) {
  size_t first_at = uri.find('@', authority);
  if (first_at == std::string::npos) return;
  size_t colon = uri.find(':', authority);
  if (colon == std::string::npos || colon > first_at) return;
  size_t query = uri.find('?', first_at);
  size_t last_at = uri.rfind('@', query == std::string::npos ? uri.size() : query);
  out.push_back({colon + 1, last_at});
}

// One key=value of a connection string, as libpq's parser reads it.
struct Pair {
  std::string key;
  std::string value;  // unescaped
  Span written;       // the value as written, quotes included
};

// The pairs of a connection string; false when the text is not one (it
// does not begin with a word and '=').  Where the rest cannot be read as
// pairs, unread is where that begins (else npos): what follows may hold a
// password all the same.  An unclosed quote runs to the end, so that what
// follows it is still taken for its value.
bool connection_pairs(const std::string &text, std::vector<Pair> &pairs,
                      size_t &unread) {
  auto space = [&](size_t i) {
    return i < text.size() && std::isspace(static_cast<unsigned char>(text[i]));
  };
  unread = std::string::npos;
  size_t i = 0;
  while (space(i)) i++;
  while (i < text.size()) {
    size_t start = i;
    Pair pair;
    while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) ||
                               text[i] == '_'))
      pair.key += text[i++];
    while (space(i)) i++;
    if (pair.key.empty() || i >= text.size() || text[i] != '=') {
      unread = start;
      break;
    }
    i++;
    while (space(i)) i++;
    pair.written.begin = i;
    bool quoted = i < text.size() && text[i] == '\'';
    if (quoted) i++;
    while (i < text.size() && (quoted ? text[i] != '\'' : !space(i))) {
      if (text[i] == '\\' && i + 1 < text.size()) i++;
      pair.value += text[i++];
    }
    if (quoted && i < text.size()) i++;
    pair.written.end = i;
    pairs.push_back(pair);
    while (space(i)) i++;
  }
  return !pairs.empty();
}

// Where the name holds passwords, in order, with what libpq makes of each.
std::vector<Span> password_spans(const std::string &name,
                                 std::vector<std::string> *values) {
  std::vector<Span> spans;
  if (size_t authority = scheme_length(name)) {
    uri_parameter_passwords(name, authority, spans);
    uri_user_password(name, authority, spans);
    if (values != nullptr)
      for (const Span &span : spans)
        values->push_back(percent_decoded(name.substr(span.begin, span.end - span.begin)));
    return spans;
  }
  std::vector<Pair> pairs;
  size_t unread;
  if (!connection_pairs(name, pairs, unread)) return spans;
  for (const Pair &pair : pairs) {
    if (!is_password_key(pair.key)) continue;
    spans.push_back(pair.written);
    if (values != nullptr) values->push_back(pair.value);
  }
  if (unread != std::string::npos) {
    spans.push_back({unread, name.size()});
    if (values != nullptr) values->push_back(name.substr(unread));
  }
  return spans;
}

}  // namespace

bool names_a_server(const std::string &name) {
  std::vector<Pair> pairs;
  size_t unread;
  return scheme_length(name) > 0 || connection_pairs(name, pairs, unread);
}

std::string shown_server_name(const std::string &name) {
  std::vector<Span> spans = password_spans(name, nullptr);
  std::sort(spans.begin(), spans.end(),
            [](const Span &a, const Span &b) { return a.begin < b.begin; });
  // Every password, empty ones too, shows as "***"; one inside another
  // masked already goes with it.
  std::string shown;
  size_t done = 0;
  for (const Span &span : spans) {
    if (span.begin < done) {
      done = std::max(done, span.end);
      continue;
    }
    shown.append(name, done, span.begin - done);
    shown += kMask;
    done = span.end;
  }
  shown.append(name, done, std::string::npos);
  return shown;
}

std::vector<std::string> passwords_in(const std::string &name) {
  std::vector<std::string> values;
  for (const Span &span : password_spans(name, &values))
    values.push_back(name.substr(span.begin, span.end - span.begin));
  std::vector<std::string> found;
  for (std::string &value : values)
    if (!value.empty()) found.push_back(std::move(value));
  return found;
}

std::string without_passwords(std::string text, const std::string &name) {
  auto replace_all = [&text](const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  if (!name.empty()) replace_all(name, shown_server_name(name));
  // Longest first, so that a password inside another is not left half.
  std::vector<std::string> passwords = passwords_in(name);
  std::sort(passwords.begin(), passwords.end(),
            [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  for (const std::string &password : passwords)
    if (password != kMask) replace_all(password, kMask);
  return text;
}

}  // namespace record_store::postgres
