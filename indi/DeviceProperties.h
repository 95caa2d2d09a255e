// The device's own INDI properties, beside the standard focuser ones.
#pragma once

#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <cstdio>
#include <vector>

struct DeviceProperties {
    // The adapter library the next connection loads (read-only: see
    // docs/imaging-programs.md).
    INDI::PropertyText adapterLibrary{1};
    // Measures the motion model.
    INDI::PropertySwitch calibrate{1};
    INDI::PropertyNumber model{0};
    INDI::PropertySwitch led{3};
    INDI::PropertySwitch pwm{3};
    // The micrometer's last text as the adapter sent it.
    INDI::PropertyText micrometer{1};
    // The positioner: arrived within TOLERANCE steps, last pulses moving
    // outward or inward.
    INDI::PropertyNumber tolerance{1};
    INDI::PropertySwitch approach{2};
    // The micrometer reading at step 0, which sync sets.
    INDI::PropertyNumber zero{1};
    // The micrometer's unit, and what one step (its last digit) is in
    // microns, for clients that choose step sizes knowingly.
    INDI::PropertySwitch unit{2};
    INDI::PropertyNumber stepSize{1};

    void fill(const char *device);
    // The ones that exist while the device is connected.
    std::vector<INDI::Property> whileConnected() const;
    // The ones kept in INDI's configuration file.
    void save(FILE *file) const;
};

// Members of the switches, in the order of their enums.
inline constexpr int kLedOff = 0, kLedGreen = 1, kLedRed = 2;
inline constexpr int kApproachOutward = 0, kApproachInward = 1;
inline constexpr int kUnitMillimetre = 0, kUnitInch = 1;
