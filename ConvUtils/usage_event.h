#pragma once

#include <string>
#include <string_view>

// One usage event for the suite's collector program "Analytics": built
// from the settings, filled with fields and handed to the collector as its
// command-line argument. Nothing goes to the network from here.
//
//   usage_event event(u"Software\\Zentrik\\PDF\\V1", analytics_property_id(u"Software\\Zentrik\\PDF\\V1"));
//   event.add(u"ec", u"iManage 10");
//   event.add(u"ea", u"iManage10: Create PDF");
//   event.add(u"el", u"From DMS");
//   event.send();
class usage_event {
public:
    // Decides whether collection is on: the policy "CollectData" under
    // "Software\Policies\Zentrik\Lumadoc 5.1\Preferences" decides alone
    // when present, else "AnalyticsEnabled" under `key` (each read under
    // HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER); with neither, collection
    // is on and the user's "AnalyticsEnabled" is written with 1. Only 1 is
    // on. When on, finds the collector (the install folder's "Analytics",
    // else one beside this program or one or two folders above it) and
    // starts the payload: encoded key, encoded build (the first word of
    // the install folder's "Build.id"), `property_id`. A `key` that is the
    // collector's own path (ending "/Analytics") is the direct form: on,
    // no settings read, "X" in place of the key.
    usage_event(std::u16string_view key, std::u16string_view property_id);

    // Appends "|", `name`, "|" and the encoded `value`, both trimmed of
    // white space, when neither is empty then.
    void add(std::u16string_view name, std::u16string_view value);

    // Starts the collector with the payload as its one argument, at
    // below-normal priority, and does not wait for it. Nothing when
    // collection is off, and nothing when the command line would not fit
    // its 1040 characters (it is never cut).
    void send() const;

    std::u16string settings_key;    // the key, or the collector's path in the direct form
    std::u16string collector_path;  // empty while collection is off
    std::u16string payload;         // empty while collection is off
};

// The analytics property identifier: the text "AnalyticsPropertyId" under
// `key` (machine, then user), else "UA-0000000-1".
std::u16string analytics_property_id(std::u16string_view key);
