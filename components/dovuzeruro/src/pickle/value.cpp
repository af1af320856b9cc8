#include "dovuzeruro/pickle/value.hpp"

#include "pickle/text_order.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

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

int compare_items(const Items& a, const Items& b) {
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
  const std::uint64_t key_word = detail::leading_word(key);
  if (const std::uint32_t slots = index_slots_; slots != 0) {
    const auto* index = reinterpret_cast<const std::uint32_t*>(entries.data_ + entries.size_);
    for (std::uint32_t i = detail::text_hash(key, key_word) & (slots - 1);; i = (i + 1) & (slots - 1)) {
      const std::uint32_t at = index[i];
      if (at == 0) return nullptr;
      const Entry& e = entries.data_[at - 1];
      if (const std::string_view* t = e.first->text(); t != nullptr && detail::same_text(*t, key, key_word)) {
        return e.second;
      }
    }
  }
  // A binary search over the keys in order: kinds before text sort first, texts by byte order
  // with the key's leading word worked out once.
  const Entry* lo = entries.begin();
  std::size_t n = entries.size();
  while (n > 0) {
    const std::size_t half = n / 2;
    const Value& k = *lo[half].first;
    bool before = false;
    if (const std::string_view* t = k.text()) {
      const std::uint64_t w = detail::leading_word(*t);
      before = w != key_word ? w < key_word : *t < key;
    } else {
      before = rank(k.kind()) < rank(Kind::Text);
    }
    if (before) {
      lo += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  if (lo != entries.end()) {
    if (const std::string_view* t = lo->first->text(); t != nullptr && detail::same_text(*t, key, key_word)) {
      return lo->second;
    }
  }
  return nullptr;
}

std::string Object::class_name() const {
  std::string out;
  out.reserve(module.size() + 1 + name.size());
  out.append(module).append(".").append(name);
  return out;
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

const Items* Value::sequence() const {
  if (const List* l = as<List>()) {
    return &l->items;
  }
  if (const Tuple* t = as<Tuple>()) {
    return &t->items;
  }
  return nullptr;
}

bool is_hashable(const Value& v) {
  switch (v.kind()) {
    case Kind::List:
    case Kind::Set:
    case Kind::Dict:
    case Kind::Object: return false;
    case Kind::Tuple:
      return std::ranges::all_of(v.as<Tuple>()->items, [](const Value* e) { return is_hashable(*e); });
    default: return true;
  }
}

int compare_keys(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) {
    return three_way(rank(a.kind()), rank(b.kind()));
  }
  switch (a.kind()) {
    case Kind::Bool: return three_way(*a.as<bool>(), *b.as<bool>());
    case Kind::Int: return three_way(*a.as<std::int64_t>(), *b.as<std::int64_t>());
    case Kind::BigInt: return compare_big(*a.as<BigInt>(), *b.as<BigInt>());
    case Kind::Float: {
      const double x = *a.as<double>();
      const double y = *b.as<double>();
      if (std::isnan(x) || std::isnan(y)) {
        return three_way(std::isnan(x), std::isnan(y));
      }
      return three_way(x, y);
    }
    case Kind::Bytes: return three_way(a.as<Bytes>()->data.compare(b.as<Bytes>()->data), 0);
    case Kind::Text: return three_way(a.as<std::string_view>()->compare(*b.as<std::string_view>()), 0);
    case Kind::Tuple: return compare_items(a.as<Tuple>()->items, b.as<Tuple>()->items);
    case Kind::FrozenSet: return compare_items(a.as<FrozenSet>()->items, b.as<FrozenSet>()->items);
    default: return 0;
  }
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
