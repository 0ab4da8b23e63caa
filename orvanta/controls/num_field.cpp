/*
 * Keeps a numeric field's value inside its range: a new range or a step clamps it, while setting
 * refuses.
 */
#include "orvanta/controls/num_field.h"

#include <algorithm>

namespace corv {

void NumFieldModel::SetRange(double min, double max)
{
    m_min = std::min(min, max);
    m_max = std::max(min, max);
    m_value = std::clamp(m_value, m_min, m_max);
}

bool NumFieldModel::SetValue(double value)
{
    // Written negated so that NaN is refused too.
    if (!(value >= m_min && value <= m_max))
        return false;
    m_value = value;
    return true;
}

void NumFieldModel::Step(int direction)
{
    m_value = std::clamp(m_value + (direction < 0 ? -m_step : m_step), m_min, m_max);
}

}  // namespace corv
