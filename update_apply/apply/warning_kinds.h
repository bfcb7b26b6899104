// The kinds of warning a script line can get: the words the summary counts
// each kind under, and --max-warnings caps.  Every warning the checks give
// names one of these.
#pragma once

namespace warning_kind {
inline constexpr char group_not_added[] = "group not added";
inline constexpr char item_not_added[] = "item not added";
inline constexpr char no_closing_quote[] = "no closing quote";
inline constexpr char not_quoted[] = "not in double quotes";
inline constexpr char after_closing_quote[] = "dropped after a closing quote";
inline constexpr char cut[] = "cut to its width";
inline constexpr char item_number[] = "item number not as written";
inline constexpr char value_type[] = "value type not as written";
inline constexpr char value_missing[] = "value missing";
inline constexpr char value_not_number[] = "value not a number of its type";
inline constexpr char value_too_long[] = "value too long";
inline constexpr char value_after_unread[] = "value after one not read";
inline constexpr char field_not_read[] = "field not read";
inline constexpr char unknown_keyword[] = "unknown keyword";
}  // namespace warning_kind
