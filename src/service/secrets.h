#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vyn::service {

class IniDocument;

// The one rule for what a secret is; every output of the settings (commands, logs, the window,
// the support bundle) asks here.
//
// A value is secret when
//  - its key's name holds "password", "secret" or "authkey", in any letter case (password,
//    db_password, status_authkey among them);
//  - a secret value refers to its key with %(name)s: it is a part of that secret;
//  - it refers to a secret value with %(name)s: its expansion holds the secret (a connection
//    string built with %(db_password)s).
// References are looked up as the expansion looks them up (the section, then DEFAULT), so a value
// of DEFAULT is secret when any section reads a secret through it.

// What a secret value shows as wherever it is not to be seen.
inline constexpr std::string_view secret_mask = "********";

// Why `section`'s `key`, a secret, cannot be given the mask as its value: the mask is what an
// output shows in place of the value, and storing it would lose the secret. Names the place and
// how to read the real value.
std::string stored_mask_refusal(std::string_view section, std::string_view key);

// Whether a key is secret by its name alone.
bool is_secret_key(std::string_view key);

// The keys (lower case) that a stored value refers to with %(name)s, read as the expansion reads
// them ("%%(name)s" is no reference).
std::vector<std::string> referenced_keys(std::string_view raw);

// One value as stored: its section ("DEFAULT" for the defaults), its key in lower case, and its
// text as written. A broken file may hold one key more than once; each is a value of its own.
struct StoredValue {
  std::string_view section;
  std::string_view key;
  std::string_view raw;
};

// For each of `values`, whether it is secret.
std::vector<bool> find_secret_values(const std::vector<StoredValue>& values);

// The secret values of a settings document, found once. Refers to the document, which must not
// change while this is used.
class SecretValues {
 public:
  explicit SecretValues(const IniDocument& document);

  // Whether the value that document.get(section, key) reads (the section's own, else DEFAULT's)
  // is secret. A key that is secret by its name is, present or not.
  bool is_secret(std::string_view section, std::string_view key) const;
  // The keys (lower case) whose values `section` reads are secret: its own and DEFAULT's.
  std::set<std::string> keys(std::string_view section) const;
  // Every secret value, as stored and as each section expands it (when it does), for finding
  // them in text that came from elsewhere (a log).
  std::vector<std::string> texts() const;

 private:
  bool is_stored_secret(std::string_view section, std::string_view key) const;

  const IniDocument& document_;
  // "section\nkey" of every secret value as stored (no name holds a line break).
  std::unordered_set<std::string> stored_;
};

// The keys (lower case) of `section` whose values are secret (SecretValues::keys).
std::set<std::string> secret_keys(const IniDocument& document, std::string_view section);
// Whether get(section, key) of the document reads a secret value (SecretValues::is_secret).
bool is_secret_value(const IniDocument& document, std::string_view section, std::string_view key);

}  // namespace vyn::service
