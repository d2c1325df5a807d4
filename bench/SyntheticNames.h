#pragma once

// The people of the search benchmarks: the same synthetic first and last names on every run,
// with a number after the last name so that the names do not all repeat.

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::bench {

// (first name, last name) of each of count people.
inline std::vector<std::pair<std::string, std::string>> syntheticPeople(int count) {
    static const char* const firstNames[] = {
        "John",   "Anna",  "Peter",  "Maria",     "Thomas", "Julia", "Michael", "Laura", "Daniel", "Sophie",
        "Jürgen", "Renée", "Oliver", "Charlotte", "Ahmed",  "Mei",   "Lukas",   "Eva",   "Jonas",  "Hannah"};
    static const char* const lastNames[] = {"Smith",   "Müller", "Johnson", "Schneider",   "Brown",
                                            "Fischer", "Weber",  "Meyer",   "Wagner",      "Becker",
                                            "Schulz",  "Nguyen", "García",  "Rossi",       "Kowalski",
                                            "Jensen",  "Dubois", "O'Brien", "Van der Berg"};
    std::mt19937 random(42);
    std::vector<std::pair<std::string, std::string>> people;
    people.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string first = firstNames[random() % std::size(firstNames)];
        std::string last = lastNames[random() % std::size(lastNames)] + std::to_string(i % 97);
        people.emplace_back(std::move(first), std::move(last));
    }
    return people;
}

} // namespace vantorel::bench
