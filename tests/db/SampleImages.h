#pragma once

// Downloaded images of every kind with a few rows each, made by the data-image builder, and
// the account they belong to.

#include "DataImageBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::test {

using dataimages::DataImageBuilder;
using dataimages::FormatVersion;
using dataimages::ImageKind;

inline const std::string kDomain = "example.org";
inline constexpr std::int64_t kPhonebookTime = 1700000000123;
inline constexpr std::int64_t kSettingsTime = 1700000000456;

inline std::string versionText(FormatVersion version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

inline dataimages::Provision sampleProvision() {
    return {kDomain, "ada", "sip password of ada", "device key of ada", "Ada Lovelace", "ROOT CERT PEM",
            "IM CERT PEM", "CLIENT CERT AND KEY PEM"};
}

inline dataimages::Person samplePerson(const std::string& id, const std::string& first, const std::string& last,
                                       int contactType = 1) {
    dataimages::Person person;
    person.id = id;
    person.firstName = first;
    person.lastName = last;
    person.sipUri = "sip:" + id + "@vrmq." + kDomain;
    person.serverUserId = id;
    person.company = "Engines Ltd";
    person.contactType = contactType;
    return person;
}

// Ada (the account's own user) and Grace in team-1; Ada's device 1 with a capability given
// twice; where the version has them, a conference domain.
inline void addPhonebook(DataImageBuilder& builder, FormatVersion version) {
    builder.phonebook(version, kDomain, kPhonebookTime)
        .person(samplePerson("ada", "Ada", "Lovelace", 4))
        .person(samplePerson("grace", "Grace", "Hopper", 2))
        .list({"team-1", "team", "Engines"})
        .listMember("ada", "team-1")
        .listMember("grace", "team-1");
    if (dataimages::atLeast(version, 1)) {
        builder.device(1, "ada").capability(1, "video").capability(1, "video").device(2, "grace");
    }
    if (dataimages::atLeast(version, 3)) {
        builder.conferenceDomain("conf-1", "conference." + kDomain).conferenceDomainCapability("conf-1", "video");
    }
}

inline void addSettings(DataImageBuilder& builder, FormatVersion version) {
    builder.settings(version, {kDomain, "Example Organisation", kSettingsTime, 25}, {5, 3, 1, 207})
        .endpoint({"remoteKeyDownload", "GET", "https://keys.example.org/key"})
        .endpoint({"phonebook", "GET", "https://api.example.org/phonebook"})
        .feature({"f-1", "calls", "1.0", 1})
        .voipTunnel({"auto", "tunnel.example.org", "443", 0, "", "", 1, 1, "8443", 5})
        .standardMessage({"sm-1", "On my way", 10});
    if (dataimages::atLeast(version, 4)) {
        builder.serverSetting("retention", "30");
    }
}

inline void addUserData(DataImageBuilder& builder, FormatVersion version) {
    builder.userData(version, kDomain).person(samplePerson("hopper", "Grace", "Hopper", 6));
    if (dataimages::atLeast(version, 1)) {
        builder.device(7, "hopper").capability(7, "chat");
    }
}

inline void addKind(DataImageBuilder& builder, ImageKind kind, FormatVersion version) {
    switch (kind) {
    case ImageKind::Phonebook:
        addPhonebook(builder, version);
        break;
    case ImageKind::UserData:
        addUserData(builder, version);
        break;
    case ImageKind::Settings:
        addSettings(builder, version);
        break;
    case ImageKind::Provisioning:
        builder.provisioning(version, sampleProvision());
        break;
    }
}

// A provisioning answer carries its settings too.
inline std::vector<unsigned char> sampleImage(ImageKind kind, FormatVersion version) {
    DataImageBuilder builder;
    addKind(builder, kind, version);
    if (kind == ImageKind::Provisioning) {
        addSettings(builder, {2, 4});
    }
    return builder.bytes();
}

// Replaces the image's phone book meta row by one with the given domain, time stamp and
// version values (SQL literals), in columns without a type, which keep what they are given.
inline std::string phonebookMetaRow(const std::string& versionValues) {
    return "DROP TABLE phonebook_meta; CREATE TABLE phonebook_meta(domain TEXT, timestamp INT, majorVersion, "
           "minorVersion); INSERT INTO phonebook_meta VALUES ('" +
           kDomain + "', " + std::to_string(kPhonebookTime) + ", " + versionValues + ");";
}

} // namespace vantorel::test
