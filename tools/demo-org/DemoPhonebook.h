#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The demo organisation's phone book, which scripts/run serves and the desktop's page tests
// read: the given users (in "Northwind Trading", "Sales"), then six people in each of the
// departments "Sales" and "Engineering" of the companies "Northwind Trading", "Bluefield Labs"
// and "Harbour Logistics"; every person is in one of the teams "Launch", "Support",
// "Planning" and "Quality", in turn, and has a device that takes calls and messages (the phone
// book lists only people whose device takes calls). The organisation has the conference domain
// "conference.<domain>", and its conference "Standup Conference" ("sip:standup@" that domain)
// is in the phone book as a conference, with a device that takes calls; the demo's conference
// server answers the calls there.
namespace demoorg {

// The colleague who opens the first room, one of the organisation's people.
inline constexpr const char* kColleague = "nora";

// The phone book's data image for the organisation's domain, of the given time.
std::vector<unsigned char> phonebook(const std::string& domain, const std::vector<std::string>& users,
                                     std::int64_t timestamp);

} // namespace demoorg
