/*
 * Defines the calibration category, enabled by default from info messages upward.
 */
#include "ui/calibration/Log.h"

Q_LOGGING_CATEGORY(lcCalibration, "kestran.calibration", QtInfoMsg)
