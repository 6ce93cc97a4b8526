/*
 * Holds one settings object, created on first use; getMeasureSettings reads it, while a
 * ScopedMeasureSettings overwrites its contents and copies the saved ones back on destruction.
 */
#include "measure/MeasureSettings.h"

namespace {

MeasureSettings& settingsInForce() {
    static MeasureSettings settings;
    return settings;
}

} // namespace

const MeasureSettings& getMeasureSettings() {
    return settingsInForce();
}

ScopedMeasureSettings::ScopedMeasureSettings(const MeasureSettings& settings)
    : m_previous(settingsInForce()) {
    settingsInForce() = settings;
}

ScopedMeasureSettings::~ScopedMeasureSettings() {
    settingsInForce() = m_previous;
}
