#pragma once
// A text kept between frames: words of the interface kept as their catalogue key and what fills it, made
// into text each time it is shown, so that a change of language reaches it at once; or outside words (a
// server's own text, a path), shown as they are; or several such texts shown one after another.

#include <string>
#include <utility>
#include <vector>

namespace quillhaven_i18n {

struct Worded {
  struct Fill;

  std::string key;            // empty: `words` as they are, or `parts` joined by them
  std::string words;          // outside words; unused with a key
  std::vector<Fill> fill;     // with a key: what fills each %{name}, itself worded when it is words of the interface
  std::vector<Worded> parts;  // without a key: each shown in turn, `words` between two of them

  static Worded outside(std::string words);
  // Two overloads, not a default argument: `Fill` is still incomplete here, and clang refuses `= {}`.
  static Worded of(std::string key);
  static Worded of(std::string key, std::vector<Fill> fill);
  static Worded joined(std::vector<Worded> parts, std::string between);

  // The text in the interface language shown now.
  [[nodiscard]] std::string shown() const;
  bool operator==(const Worded&) const;
};

struct Worded::Fill {
  Fill(std::string named, std::string outside) : name(std::move(named)), value(Worded::outside(std::move(outside))) {}
  Fill(std::string named, Worded worded) : name(std::move(named)), value(std::move(worded)) {}

  std::string name;
  Worded value;
  bool operator==(const Fill&) const = default;
};

}  // namespace quillhaven_i18n
