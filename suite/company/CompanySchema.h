// The tables of a company database and the message catalogue every company carries.
#pragma once

#include <span>
#include <string>
#include <string_view>

class TCompanyDb;

// CREATE statements of every table and index, in order.
std::span<const std::string_view> CompanySchemaStatements();

// One catalogue entry: type letter, six-digit number and its text in each language.
struct TCatalogueMessage {
    std::string_view type;
    std::string_view number;
    std::string_view chs;
    std::string_view cht;
    std::string_view eng;
};
std::span<const TCatalogueMessage> BuiltInMessages();
void SeedMessageCatalogue(TCompanyDb& db);

// Language codes of the interface: "CHS", "CHT", "ENG".
// Normalises a language code (any case; "936"/"950"/"437" accepted too); unknown gives "ENG".
std::string NormalizeLanguage(std::string_view code);
// A message number as stored: digits padded to six ("4" -> "000004"); a leading sign is
// dropped. Anything else is returned trimmed and unchanged.
std::string NormalizeMessageNumber(std::string_view number);
// The text of a message in a language; empty when the catalogue has no such message.
std::string LookupMessage(TCompanyDb& db, std::string_view type, std::string_view number,
                          std::string_view language);
