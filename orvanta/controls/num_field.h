// The value of a numeric field with its range and step, apart from the edit and spin that show it: a value
// outside the range is refused and the field keeps the one it had.
#pragma once

namespace corv {

class NumFieldModel {
public:
    // A range whose ends are swapped is taken the right way round; the value is kept when it is inside.
    void SetRange(double min, double max);
    // False, and nothing changes, for a value outside the range.
    bool SetValue(double value);
    void SetDelta(double step) { m_step = step; }
    // One step up (+1) or down (-1), stopping at the ends.
    void Step(int direction);

    double Value() const { return m_value; }
    double Min() const { return m_min; }
    double Max() const { return m_max; }
    double Delta() const { return m_step; }

private:
    double m_min = 0, m_max = 100, m_value = 0, m_step = 1;
};

}  // namespace corv
