#pragma once
// Decoded entity properties by name: one sorted vector in place of a tree, so a map costs one allocation and
// its look-ups and walks stay in a few cache lines. Iterates in name order, as a std::map would.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dovuzeruro/rpc/arg_value.hpp"

namespace dovuzeruro::rpc {

// The subset of std::map<std::string, ArgValue, std::less<>> the code uses, with the same results. The keys
// are not const in the entries: changing one through an iterator breaks the order.
class PropertyMap {
 public:
  using key_type = std::string;
  using mapped_type = ArgValue;
  using value_type = std::pair<std::string, ArgValue>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  PropertyMap() = default;
  // Like std::map's: of equal names the first given is kept.
  PropertyMap(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }
  // From a list of another pair type, std::map's value_type among them. Constrained, so that a braced copy of
  // a map stays a copy.
  template <class P>
  requires requires(const P& p) { std::string_view(p.first); }
  PropertyMap(std::initializer_list<P> entries) {
    insert(entries.begin(), entries.end());
  }
  template <class It>
  PropertyMap(It first, It last) {
    insert(first, last);
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  const_iterator cbegin() const noexcept { return entries_.begin(); }
  const_iterator cend() const noexcept { return entries_.end(); }

  bool empty() const noexcept { return entries_.empty(); }
  size_type size() const noexcept { return entries_.size(); }
  void reserve(size_type n) { entries_.reserve(n); }
  void clear() noexcept { entries_.clear(); }
  void swap(PropertyMap& other) noexcept { entries_.swap(other.entries_); }

  iterator lower_bound(std::string_view name) { return begin() + offset(lower_index(name)); }
  const_iterator lower_bound(std::string_view name) const { return begin() + offset(lower_index(name)); }
  iterator find(std::string_view name) { return begin() + offset(find_index(name)); }
  const_iterator find(std::string_view name) const { return begin() + offset(find_index(name)); }
  bool contains(std::string_view name) const { return find_index(name) != entries_.size(); }
  size_type count(std::string_view name) const { return contains(name) ? 1 : 0; }

  ArgValue& at(std::string_view name) { return entries_[checked_index(name)].second; }
  const ArgValue& at(std::string_view name) const { return entries_[checked_index(name)].second; }
  ArgValue& operator[](std::string_view name) { return try_emplace(name).first->second; }

  // Unlike std::map's, leaves the arguments untouched when the name is already there.
  template <class K, class... A>
  std::pair<iterator, bool> try_emplace(K&& name, A&&... args) {
    const std::string_view key(name);
    const std::size_t i = lower_index(key);
    if (i != entries_.size() && entries_[i].first == key) return {begin() + offset(i), false};
    const auto it =
        entries_.emplace(begin() + offset(i), std::piecewise_construct, std::forward_as_tuple(std::forward<K>(name)),
                         std::forward_as_tuple(std::forward<A>(args)...));
    return {it, true};
  }
  template <class K, class V>
  std::pair<iterator, bool> emplace(K&& name, V&& value) {
    return try_emplace(std::forward<K>(name), std::forward<V>(value));
  }
  template <class P>
  std::pair<iterator, bool> emplace(P&& entry) {
    return insert(std::forward<P>(entry));
  }
  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& name, V&& value) {
    auto [it, inserted] = try_emplace(std::forward<K>(name), std::forward<V>(value));
    if (!inserted) it->second = std::forward<V>(value);
    return {it, inserted};
  }

  // Any pair of a name and a value, std::map's value_type among them.
  template <class P>
  requires requires(P&& p) { std::string_view(p.first); }
  std::pair<iterator, bool> insert(P&& entry) {
    return try_emplace(std::forward<P>(entry).first, std::forward<P>(entry).second);
  }
  std::pair<iterator, bool> insert(value_type&& entry) {
    return try_emplace(std::move(entry.first), std::move(entry.second));
  }
  // Entries given in order, the usual case, are appended without a search.
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) {
      const auto& entry = *first;
      if (entries_.empty() || std::string_view(entries_.back().first) < std::string_view(entry.first)) {
        entries_.emplace_back(entry.first, entry.second);
      } else {
        try_emplace(entry.first, entry.second);
      }
    }
  }
  void insert(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }

  iterator erase(const_iterator it) { return entries_.erase(it); }
  iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }
  size_type erase(std::string_view name) {
    const std::size_t i = find_index(name);
    if (i == entries_.size()) return 0;
    entries_.erase(begin() + offset(i));
    return 1;
  }

  // For a reader that fills the entries in an order of its own: it takes the storage (the map is left
  // empty), appends, sorts, and hands the entries back sorted by name, each name once.
  std::vector<value_type> release() noexcept {
    std::vector<value_type> out = std::move(entries_);
    entries_.clear();
    return out;
  }
  void adopt_sorted(std::vector<value_type>&& entries) noexcept {
    assert(std::adjacent_find(entries.begin(), entries.end(), [](const value_type& a, const value_type& b) {
             return std::string_view(a.first) >= std::string_view(b.first);
           }) == entries.end());
    entries_ = std::move(entries);
  }

  friend bool operator==(const PropertyMap& a, const PropertyMap& b) { return a.entries_ == b.entries_; }

 private:
  static difference_type offset(std::size_t i) { return static_cast<difference_type>(i); }
  std::size_t lower_index(std::string_view name) const {
    // A binary search by hand: the names' order is std::string_view's, as std::less<> gives a std::map.
    std::size_t lo = 0;
    std::size_t n = entries_.size();
    while (n > 0) {
      const std::size_t half = n / 2;
      if (std::string_view(entries_[lo + half].first) < name) {
        lo += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return lo;
  }
  std::size_t find_index(std::string_view name) const {
    const std::size_t i = lower_index(name);
    return i != entries_.size() && entries_[i].first == name ? i : entries_.size();
  }
  std::size_t checked_index(std::string_view name) const {
    const std::size_t i = find_index(name);
    if (i == entries_.size()) throw std::out_of_range("PropertyMap::at: no such property");
    return i;
  }

  std::vector<value_type> entries_;
};

}  // namespace dovuzeruro::rpc
