#pragma once
// What the frames' hook tables are made of. A module gives the steps of its own as one constexpr
// table, built from its family's empty table by naming each hook it gives:
//
//   constexpr auto kHooks = separation::hooks.state<State>()
//                               .page_start([](auto& s, const auto& out) -> std::int16_t { ... })
//                               .page_end([](auto& s, const auto& out) -> std::int16_t { ... });
//
// and passes the table to its frame as a template argument. Each hook is named by a member
// function of the table, so a misspelt hook does not build; the frame calls each hook straight
// through its closure type, so a hook inlines into the frame as a member function would.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace driver {

// A hook the module leaves to the frame: the frame does its own step (or nothing) there.
struct FrameStep {};

// A type the module hands the frame in its table.
template <class T>
struct TypeOf {
  using type = T;
};
template <class T>
inline constexpr TypeOf<T> type_of{};

// The own state of a module that keeps none.
struct NoState {};

// Whether a table entry is a hook the module gave, rather than one left to the frame.
template <class Entry>
inline constexpr bool given = !std::is_same_v<std::remove_cvref_t<Entry>, FrameStep>;

// Entry `Name` of a table: its entries are a std::tuple in the order of the family's enum of names.
template <auto Name, class Table>
constexpr const auto& entry(const Table& table) {
  return std::get<static_cast<std::size_t>(Name)>(table.entries);
}

// Whether the module gave entry `Name` of table T.
template <auto Name, const auto& T>
inline constexpr bool gives = given<decltype(entry<Name>(T))>;

// The type entry `Name` of table T names (given as type_of<...>), or `Otherwise` where none is given.
template <class Entry, class Otherwise>
struct EntryType {
  using type = typename Entry::type;
};
template <class Otherwise>
struct EntryType<FrameStep, Otherwise> {
  using type = Otherwise;
};
template <auto Name, const auto& T, class Otherwise>
using entry_type = typename EntryType<std::remove_cvref_t<decltype(entry<Name>(T))>, Otherwise>::type;

namespace hooks_detail {

template <bool Replace, class Old, class Value>
constexpr auto entry_or_value(const Old& old, const Value& value) {
  if constexpr (Replace)
    return value;
  else
    return old;
}

}  // namespace hooks_detail

// Table<Entries...> with entry `Name` given as `value`. Each entry can be given only once.
template <auto Name, template <class...> class Table, class... Entries, class Value>
constexpr auto with_entry(const Table<Entries...>& table, Value value) {
  constexpr std::size_t kAt = static_cast<std::size_t>(Name);
  static_assert(!given<std::tuple_element_t<kAt, std::tuple<Entries...>>>, "each entry of the table is given once");
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    using Entries2 = std::tuple<std::conditional_t<I == kAt, Value, Entries>...>;
    return Table<std::conditional_t<I == kAt, Value, Entries>...>{
        Entries2(hooks_detail::entry_or_value<I == kAt>(std::get<I>(table.entries), value)...)};
  }(std::index_sequence_for<Entries...>{});
}

}  // namespace driver
