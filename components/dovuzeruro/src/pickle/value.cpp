#include "dovuzeruro/pickle/value.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dovuzeruro::pickle {

namespace {

// Rank of a key kind in the total order; unhashable kinds sort last and compare equal.
int rank(Kind kind) { return static_cast<int>(kind); }

int compare_big(const BigInt& a, const BigInt& b) {
  if (a.negative() != b.negative()) {
    return a.negative() ? -1 : 1;
  }
  const std::uint8_t fill = a.negative() ? 0xFF : 0x00;
  const std::size_t n = std::max(a.bytes.size(), b.bytes.size());
  for (std::size_t i = n; i-- > 0;) {
    const std::uint8_t x = i < a.bytes.size() ? a.bytes[i] : fill;
    const std::uint8_t y = i < b.bytes.size() ? b.bytes[i] : fill;
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

int compare_items(const std::vector<ValuePtr>& a, const std::vector<ValuePtr>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_keys(*a[i], *b[i]); c != 0) {
      return c;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::string BigInt::to_decimal() const {
  if (bytes.empty()) {
    return "0";
  }
  // Magnitude as big-endian bytes, then repeated division by 10^9.
  std::vector<std::uint8_t> mag(bytes.rbegin(), bytes.rend());
  if (negative()) {
    unsigned carry = 1;
    for (std::size_t i = mag.size(); i-- > 0;) {
      unsigned v = static_cast<std::uint8_t>(~mag[i]) + carry;
      mag[i] = static_cast<std::uint8_t>(v);
      carry = v >> 8;
    }
  }
  std::string digits;
  std::size_t start = 0;
  while (start < mag.size()) {
    std::uint64_t rem = 0;
    for (std::size_t i = start; i < mag.size(); ++i) {
      std::uint64_t cur = (rem << 8) | mag[i];
      mag[i] = static_cast<std::uint8_t>(cur / 1000000000U);
      rem = cur % 1000000000U;
    }
    while (start < mag.size() && mag[start] == 0) {
      ++start;
    }
    for (int k = 0; k < 9; ++k) {
      digits.push_back(static_cast<char>('0' + rem % 10));
      rem /= 10;
      if (start == mag.size() && rem == 0) {
        break;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }
  if (negative()) {
    digits.push_back('-');
  }
  return {digits.rbegin(), digits.rend()};
}

const Value* Dict::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const auto& entry, std::string_view k) {
    const Value& v = *entry.first;
    if (v.kind() != Kind::Text) {
      return rank(v.kind()) < rank(Kind::Text);
    }
    return *v.text() < k;
  });
  if (it != entries.end()) {
    if (const std::string* t = it->first->text(); t != nullptr && *t == key) {
      return it->second.get();
    }
  }
  return nullptr;
}

ValuePtr Dict::find_shared(std::string_view key) const {
  const Value* v = find(key);
  if (v == nullptr) {
    return nullptr;
  }
  for (const auto& [k, value] : entries) {
    if (value.get() == v) {
      return value;
    }
  }
  return nullptr;
}

const Dict* Value::dict_or_object_state() const {
  if (const Dict* d = dict()) {
    return d;
  }
  if (const Object* o = as<Object>(); o != nullptr && o->state != nullptr) {
    return o->state->dict();
  }
  return nullptr;
}

const std::vector<ValuePtr>* Value::sequence() const {
  if (const List* l = as<List>()) {
    return &l->items;
  }
  if (const Tuple* t = as<Tuple>()) {
    return &t->items;
  }
  return nullptr;
}

ValuePtr make_value(Storage storage) { return std::make_shared<const Value>(std::move(storage)); }

bool is_hashable(const Value& v) {
  switch (v.kind()) {
    case Kind::List:
    case Kind::Set:
    case Kind::Dict:
    case Kind::Object: return false;
    case Kind::Tuple:
      return std::ranges::all_of(std::get<Tuple>(v.data).items, [](const ValuePtr& e) { return is_hashable(*e); });
    default: return true;
  }
}

int compare_keys(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) {
    return three_way(rank(a.kind()), rank(b.kind()));
  }
  switch (a.kind()) {
    case Kind::Bool: return three_way(std::get<bool>(a.data), std::get<bool>(b.data));
    case Kind::Int: return three_way(std::get<std::int64_t>(a.data), std::get<std::int64_t>(b.data));
    case Kind::BigInt: return compare_big(std::get<BigInt>(a.data), std::get<BigInt>(b.data));
    case Kind::Float: {
      const double x = std::get<double>(a.data);
      const double y = std::get<double>(b.data);
      if (std::isnan(x) || std::isnan(y)) {
        return three_way(std::isnan(x), std::isnan(y));
      }
      return three_way(x, y);
    }
    case Kind::Bytes: return three_way(std::get<Bytes>(a.data).data.compare(std::get<Bytes>(b.data).data), 0);
    case Kind::Text: return three_way(std::get<std::string>(a.data).compare(std::get<std::string>(b.data)), 0);
    case Kind::Tuple: return compare_items(std::get<Tuple>(a.data).items, std::get<Tuple>(b.data).items);
    case Kind::FrozenSet: return compare_items(std::get<FrozenSet>(a.data).items, std::get<FrozenSet>(b.data).items);
    default: return 0;
  }
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case for game texts.
    if (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::None: return "None";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::BigInt: return "big int";
    case Kind::Float: return "float";
    case Kind::Bytes: return "bytes";
    case Kind::Text: return "text";
    case Kind::List: return "list";
    case Kind::Tuple: return "tuple";
    case Kind::Set: return "set";
    case Kind::FrozenSet: return "frozenset";
    case Kind::Dict: return "dict";
    case Kind::Object: return "object";
  }
  return "?";
}

}  // namespace dovuzeruro::pickle
