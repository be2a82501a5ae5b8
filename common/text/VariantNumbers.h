// Which QVariant types carry a number. Values are compared and hashed by what they are
// worth, whatever their C++ type (1, 1L and 1.0): every place that does so asks here, so
// they agree on the list.
#pragma once

#include <QVariant>

bool isIntegerVariant(const QVariant& value);
bool isFloatVariant(const QVariant& value);
