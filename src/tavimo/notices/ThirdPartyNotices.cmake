# The open-source notices that the About window shows, written at configure time into
# <binary dir>/generated/config/thirdparty.txt (served as ":/config/thirdparty.txt"): UTF-8
# with CRLF line ends; an opening line and an empty line, then for each component a line of
# 49 hyphens, its name (with further lines such as the Qt modules used), a line naming the
# licence, the licence text and the project's web address, and a closing line of hyphens.
#
# The list follows what this build links and loads: the images and fonts compiled into the
# program, Qt with the modules the program links or whose plugins it loads, and the SDK's
# libraries (cmake/Dependencies.cmake). A component added to the build gets its entry here.
# Licence texts are the published ones: Debian's common licences, or the files of licences/
# (taken from the Debian packages' copyright files, with their copyright lines).

set(tavimo_notices_separator "-------------------------------------------------")
set(tavimo_common_licences /usr/share/common-licenses)
set(tavimo_notices_text "The following software components are used in this application:\n\n")

# Joins the lines of each paragraph of a hard-wrapped text into one, since the About window
# wraps the text to its own width (a second wrap left short orphan lines). A line continues
# the one before when it begins with a word (not with a list mark, an item letter such as
# "a." or a number); blank lines keep separating the paragraphs.
function(tavimo_notice_reflow text_variable)
    set(text "${${text_variable}}")
    string(REPLACE "\r\n" "\n" text "${text}")
    # Twice: neighbouring blank lines share their line end.
    string(REGEX REPLACE "\n[ \t]+\n" "\n\n" text "${text}")
    string(REGEX REPLACE "\n[ \t]+\n" "\n\n" text "${text}")
    string(REGEX REPLACE "([^\n])\n[ \t]*([A-Za-z\"'<][^.)\n ])" "\\1 \\2" text "${text}")
    set(${text_variable} "${text}" PARENT_SCOPE)
endfunction()

# Adds one component: NAME (the first line), LINES (further name lines), LICENCE (the line
# naming the licence), TEXTS (files with the licence text, in order) and URL.
function(tavimo_notice)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;LICENCE;URL" "LINES;TEXTS")
    set(entry "${tavimo_notices_separator}\n${arg_NAME}\n")
    foreach(line IN LISTS arg_LINES)
        string(APPEND entry "- ${line}\n")
    endforeach()
    string(APPEND entry "${arg_LICENCE}\n")
    foreach(text_file IN LISTS arg_TEXTS)
        if(NOT EXISTS "${text_file}")
            message(FATAL_ERROR "Licence text ${text_file} of ${arg_NAME} is missing")
        endif()
        file(READ "${text_file}" text)
        string(STRIP "${text}" text)
        tavimo_notice_reflow(text)
        string(APPEND entry "\n${text}\n\n")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${text_file}")
    endforeach()
    string(APPEND entry "${arg_URL}\n")
    set(tavimo_notices_text "${tavimo_notices_text}${entry}" PARENT_SCOPE)
endfunction()

set(licences "${CMAKE_CURRENT_LIST_DIR}/licences")

tavimo_notice(NAME "Twemoji emoji images (npm package @twemoji/svg 15.0.0)"
    LICENCE "Creative Commons Attribution 4.0 International (CC-BY 4.0); the package's files: MIT License"
    TEXTS "${CMAKE_CURRENT_LIST_DIR}/emoji-images.txt" "${licences}/CC-BY-4.0.txt"
    URL "https://github.com/jdecked/twemoji")
tavimo_notice(NAME "Font Awesome Free 5.13.0 icon fonts (npm package @fortawesome/fontawesome-free)"
    LICENCE "SIL Open Font License 1.1 (fonts); CC-BY 4.0 (icons); MIT License (other files)"
    TEXTS "${CMAKE_CURRENT_LIST_DIR}/icon-fonts.txt" "${licences}/OFL-1.1.txt" "${licences}/CC-BY-4.0.txt"
    URL "https://fontawesome.com/")
tavimo_notice(NAME "Qt ${Qt6_VERSION}"
    LINES "Qt Core" "Qt GUI" "Qt Widgets" "Qt Network" "Qt D-Bus" "Qt QML" "Qt Quick" "Qt Quick Controls"
        "Qt Quick Layouts" "Qt Multimedia" "Qt SVG"
    LICENCE "GNU Lesser General Public License version 3"
    TEXTS "${tavimo_common_licences}/LGPL-3" "${tavimo_common_licences}/GPL-3"
    URL "https://www.qt.io/")
tavimo_notice(NAME "FFmpeg (the media back end of Qt Multimedia)"
    LICENCE "GNU Lesser General Public License version 2.1 or later"
    TEXTS "${tavimo_common_licences}/LGPL-2.1"
    URL "https://ffmpeg.org/")
tavimo_notice(NAME "Linphone SIP and media libraries ${Linphone_VERSION}"
    LINES "liblinphone" "mediastreamer2" "oRTP" "belle-sip" "belr" "bctoolbox"
    LICENCE "GNU General Public License version 3 or later"
    TEXTS "${tavimo_common_licences}/GPL-3"
    URL "https://www.linphone.org/")
tavimo_notice(NAME "SQLCipher"
    LICENCE "BSD 3-Clause License (SQLite itself is in the public domain)"
    TEXTS "${licences}/SQLCipher.txt"
    URL "https://www.zetetic.net/sqlcipher/")
tavimo_notice(NAME "Mbed TLS 2.28"
    LICENCE "Apache License 2.0"
    TEXTS "${tavimo_common_licences}/Apache-2.0"
    URL "https://www.trustedfirmware.org/projects/mbed-tls/")
tavimo_notice(NAME "OpenSSL ${OPENSSL_VERSION}"
    LICENCE "Apache License 2.0"
    TEXTS "${tavimo_common_licences}/Apache-2.0"
    URL "https://www.openssl.org/")
tavimo_notice(NAME "libcurl ${CURL_VERSION_STRING}"
    LICENCE "curl License"
    TEXTS "${licences}/curl.txt"
    URL "https://curl.se/")
tavimo_notice(NAME "Network Security Services (NSS)"
    LICENCE "Mozilla Public License 2.0"
    TEXTS "${tavimo_common_licences}/MPL-2.0"
    URL "https://firefox-source-docs.mozilla.org/security/nss/")
tavimo_notice(NAME "Xerces-C++"
    LICENCE "Apache License 2.0"
    TEXTS "${tavimo_common_licences}/Apache-2.0"
    URL "https://xerces.apache.org/xerces-c/")
tavimo_notice(NAME "libsecret"
    LICENCE "GNU Lesser General Public License version 2.1 or later"
    TEXTS "${tavimo_common_licences}/LGPL-2.1"
    URL "https://gitlab.gnome.org/GNOME/libsecret")
tavimo_notice(NAME "cmark-gfm"
    LICENCE "BSD 2-Clause License"
    TEXTS "${licences}/cmark-gfm.txt"
    URL "https://github.com/github/cmark-gfm")
tavimo_notice(NAME "JSON for Modern C++"
    LICENCE "MIT License"
    TEXTS "${licences}/nlohmann-json.txt"
    URL "https://github.com/nlohmann/json")
tavimo_notice(NAME "UTF8-CPP"
    LICENCE "Boost Software License 1.0"
    TEXTS "${licences}/utfcpp.txt"
    URL "https://github.com/nemtrif/utfcpp")
tavimo_notice(NAME "date"
    LICENCE "MIT License"
    TEXTS "${licences}/date.txt"
    URL "https://github.com/HowardHinnant/date")
tavimo_notice(NAME "zlib ${ZLIB_VERSION_STRING}"
    LICENCE "zlib License"
    TEXTS "${licences}/zlib.txt"
    URL "https://zlib.net/")
tavimo_notice(NAME "libpng ${PNG_VERSION_STRING}"
    LICENCE "libpng License"
    TEXTS "${licences}/libpng.txt"
    URL "http://www.libpng.org/pub/png/libpng.html")

string(APPEND tavimo_notices_text "${tavimo_notices_separator}\n")
string(REPLACE "\r\n" "\n" tavimo_notices_text "${tavimo_notices_text}")
string(REPLACE "\n" "\r\n" tavimo_notices_text "${tavimo_notices_text}")
# Written only when changed, so that an unchanged configuration rebuilds nothing.
set(tavimo_notices_file "${CMAKE_CURRENT_BINARY_DIR}/generated/config/thirdparty.txt")
set(written "")
if(EXISTS "${tavimo_notices_file}")
    file(READ "${tavimo_notices_file}" written)
endif()
if(NOT written STREQUAL tavimo_notices_text)
    file(WRITE "${tavimo_notices_file}" "${tavimo_notices_text}")
endif()
