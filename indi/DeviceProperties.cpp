/*
 * Fills the device's own INDI properties with their names, labels, tabs, permissions, switch rules
 * and starting values, then groups them. whileConnected lists the ones shown while the device is
 * connected, and save writes the ones kept in the configuration file. fill must run first, because
 * both of them copy the filled properties.
 */
#include "indi/DeviceProperties.h"

#include "indi/ModelProperty.h"

#include <libindi/defaultdevice.h>

namespace {
// Groups calibration, model, tolerance, approach and step zero on one tab.
const char kPositionerTab[] = "Positioner";
} // namespace

void DeviceProperties::fill(const char *device)
{
    adapterLibrary[0].fill("PATH", "Path", "");
    adapterLibrary.fill(device, "ADAPTER_LIBRARY", "Adapter library", CONNECTION_TAB, IP_RO, 0, IPS_IDLE);

    calibrate[0].fill("CALIBRATE", "Calibrate", ISS_OFF);
    // ISR_ATMOST1 lets the single switch go back to Off, and handleOwnSwitch ignores a request
    // that has no member On.
    calibrate.fill(device, "CALIBRATE", "Calibration", kPositionerTab, IP_RW, ISR_ATMOST1, 0, IPS_IDLE);
    indi::fillModelProperty(model, device, kPositionerTab);

    led[kLedOff].fill("LED_OFF", "Off", ISS_OFF);
    led[kLedGreen].fill("LED_GREEN", "Green", ISS_OFF);
    led[kLedRed].fill("LED_RED", "Red", ISS_OFF);
    led.fill(device, "LED", "LED", MAIN_CONTROL_TAB, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);

    // In the order of focuser::PwmFrequency's codes 1, 2, 3; 16x by default,
    // as in the window.
    pwm[0].fill("PWM_1X", "1x", ISS_OFF);
    pwm[1].fill("PWM_4X", "4x", ISS_OFF);
    pwm[2].fill("PWM_16X", "16x", ISS_ON);
    pwm.fill(device, "PWM_FREQUENCY", "PWM frequency", OPTIONS_TAB, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);

    micrometer[0].fill("RAW", "Reading", "");
    micrometer.fill(device, "MICROMETER", "Micrometer", MAIN_CONTROL_TAB, IP_RO, 0, IPS_IDLE);

    // Whole steps from 1 to 1000, starting at 1.
    tolerance[0].fill("TOLERANCE", "Tolerance (steps)", "%.0f", 1, 1000, 1, 1);
    tolerance.fill(device, "POSITIONER_TOLERANCE", "Arrival", kPositionerTab, IP_RW, 0, IPS_IDLE);
    approach[kApproachOutward].fill("APPROACH_OUTWARD", "Moving outward", ISS_ON);
    approach[kApproachInward].fill("APPROACH_INWARD", "Moving inward", ISS_OFF);
    approach.fill(device, "APPROACH_SIDE", "Final approach", kPositionerTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);

    // Readings from -1000 to 1000 in steps of 0.0001, starting at 0.
    zero[0].fill("ZERO_READING", "Reading at step 0", "%.4f", -1000, 1000, 0.0001, 0);
    zero.fill(device, "STEP_ZERO", "Step zero", kPositionerTab, IP_RW, 0, IPS_IDLE);

    unit[kUnitMillimetre].fill("UNIT_MM", "Millimetre", ISS_ON);
    unit[kUnitInch].fill("UNIT_INCH", "Inch", ISS_OFF);
    unit.fill(device, "MICROMETER_UNIT", "Micrometer unit", OPTIONS_TAB, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    // The 0.1 is shown only until showStepSize works it out from the chosen unit.
    stepSize[0].fill("STEP_SIZE_UM", "One step (microns)", "%.4f", 0, 1000, 0, 0.1);
    stepSize.fill(device, "STEP_SIZE", "Step size", MAIN_CONTROL_TAB, IP_RO, 0, IPS_OK);
}

std::vector<INDI::Property> DeviceProperties::whileConnected() const
{
    return {calibrate, model, led, pwm, micrometer, tolerance, approach, zero, unit, stepSize};
}

void DeviceProperties::save(FILE *file) const
{
    // LED, calibration and the read-only properties are never written, so a loaded configuration
    // leaves them as they are.
    for (const INDI::Property &kept : std::vector<INDI::Property>{model, pwm, tolerance, approach, zero, unit})
        kept.save(file);
}
