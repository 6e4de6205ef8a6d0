// Variants kept in the server database: a job's parameter array is stored as bytes and read
// back with every kind, bound and dimension intact, so the job runner hands a server class
// exactly what the client sent.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <string>
#include <string_view>

// Bytes that are not a stored variant (truncated, unknown kind, bounds that do not fit).
STEWARD_DECLARE_EXCEPTION(EVariantBlobError, Exception);

// Objects and by-reference variants cannot be stored: EVariantBlobError.
std::string EncodeVariantBlob(const Variant& value);
// Strict: anything but exactly one encoded variant raises EVariantBlobError.
Variant DecodeVariantBlob(std::string_view bytes);
