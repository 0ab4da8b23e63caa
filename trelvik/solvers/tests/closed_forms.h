// Published closed-form impedances that the solver tests compare against. All lengths in one unit.
#pragma once

#include <cmath>

namespace trelvik::reference {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kEta0 = 376.730313;  // free-space wave impedance, ohms

// Complete elliptic integral of the first kind K(k) by the arithmetic-geometric mean.
inline double EllipticK(double k)
{
    double a = 1.0, b = std::sqrt((1.0 - k) * (1.0 + k));
    for (int i = 0; i < 40 && std::fabs(a - b) > 1e-15 * a; ++i) {
        const double an = (a + b) / 2.0;
        b = std::sqrt(a * b);
        a = an;
    }
    return kPi / (2.0 * a);
}

// K(k') / K(k) with k' = sqrt(1 - k^2).
inline double KRatio(double k) { return EllipticK(std::sqrt((1.0 - k) * (1.0 + k))) / EllipticK(k); }

// Zero-thickness strip of width w centred between planes b apart: exact conformal mapping,
// Z = 30 pi / sqrt(Er) * K(k) / K(k'), k = sech(pi w / 2b).
// A strip many spacings wide makes k underflow; there K(k') = ln(4 / k) and K(k) = pi / 2 to far
// better than 1e-12, with ln(1 / k) = ln cosh(a) taken without overflow.
inline double SymmetricStripline(double w, double b, double er)
{
    const double a = kPi * w / (2.0 * b);
    if (a > 20.0) {
        const double lnCosh = a + std::log1p(std::exp(-2.0 * a)) - std::log(2.0);
        return 30.0 * kPi / std::sqrt(er) / ((std::log(4.0) + lnCosh) / (kPi / 2.0));
    }
    const double k = 1.0 / std::cosh(a);
    return 30.0 * kPi / std::sqrt(er) / KRatio(k);
}

// Two zero-thickness strips of width w, gap s, centred between planes b apart: Cohn (1955), odd mode
// exact, k_o = tanh(pi w / 2b) * coth(pi (w + s) / 2b); returns the differential impedance 2 Z_odd.
inline double EdgeCoupledStriplineDiff(double w, double s, double b, double er)
{
    const double ko = std::tanh(kPi * w / (2.0 * b)) / std::tanh(kPi * (w + s) / (2.0 * b));
    return 2.0 * 30.0 * kPi / std::sqrt(er) * KRatio(ko);
}

// Zero-thickness microstrip, Hammerstad and Jensen (1980): Z01 within 0.03 %, eps_eff within 0.2 %.
struct Microstrip {
    double zo;
    double epsEff;
};
inline Microstrip HammerstadJensen(double w, double h, double er)
{
    const double u = w / h;
    const double f = 6.0 + (2.0 * kPi - 6.0) * std::exp(-std::pow(30.666 / u, 0.7528));
    const double z01 = kEta0 / (2.0 * kPi) * std::log(f / u + std::sqrt(1.0 + 4.0 / (u * u)));
    const double a = 1.0 + std::log((std::pow(u, 4) + std::pow(u / 52.0, 2)) / (std::pow(u, 4) + 0.432)) / 49.0 +
                     std::log(1.0 + std::pow(u / 18.1, 3)) / 18.7;
    const double b = 0.564 * std::pow((er - 0.9) / (er + 3.0), 0.053);
    const double eeff = (er + 1.0) / 2.0 + (er - 1.0) / 2.0 * std::pow(1.0 + 10.0 / u, -a * b);
    return {z01 / std::sqrt(eeff), eeff};
}

// Centred strip of width w and thickness t between planes b apart: Wheeler (1978), stated within
// 0.5 % for w / (b - t) > 0.05 and t / b < 0.25.
inline double WheelerThickStripline(double w, double t, double b, double er)
{
    const double x = t / b;
    const double m = 2.0 / (1.0 + 2.0 / 3.0 * x / (1.0 - x));
    const double dw = x / (kPi * (1.0 - x)) *
                      (1.0 - 0.5 * std::log(std::pow(x / (2.0 - x), 2) + std::pow(0.0796 * x / (w / b + 1.1 * x), m)));
    const double wp = w / (b - t) + dw;  // W' / (b - t)
    const double q = 8.0 / kPi / wp;
    return 30.0 / std::sqrt(er) * std::log(1.0 + 4.0 / kPi / wp * (q + std::sqrt(q * q + 6.27)));
}

// Coplanar waveguide on a substrate of height h in air (no lower plane): strip w, gaps s, grounds g
// wide. Conformal mapping with finite grounds (Ghione and Naldi 1984) and partial capacitance for
// eps_eff.
inline double Cpw(double w, double s, double g, double h, double er)
{
    const double a = w / 2.0, b = a + s, c = b + g;
    const double k1 = (a / b) * std::sqrt((1.0 - b * b / (c * c)) / (1.0 - a * a / (c * c)));
    auto sh = [h](double v) { return std::sinh(kPi * v / (2.0 * h)); };
    const double k2 = (sh(a) / sh(b)) * std::sqrt((1.0 - std::pow(sh(b) / sh(c), 2)) / (1.0 - std::pow(sh(a) / sh(c), 2)));
    const double eeff = 1.0 + (er - 1.0) / 2.0 * KRatio(k1) / KRatio(k2);
    return 30.0 * kPi / std::sqrt(eeff) * KRatio(k1);
}

// Conductor-backed coplanar waveguide with wide grounds on a substrate of height h over a plane
// (Ghione and Naldi 1987): strip w, gaps s.
inline double ConductorBackedCpw(double w, double s, double h, double er)
{
    const double a = w / 2.0, b = a + s;
    const double k = a / b;
    const double k3 = std::tanh(kPi * a / (2.0 * h)) / std::tanh(kPi * b / (2.0 * h));
    const double q = KRatio(k) / KRatio(k3);  // K(k')K(k3) / (K(k)K(k3'))
    const double eeff = (1.0 + er * q) / (1.0 + q);
    return 60.0 * kPi / std::sqrt(eeff) / (1.0 / KRatio(k) + 1.0 / KRatio(k3));
}

// Zero-thickness coplanar line in free space (Er 1 everywhere, no plane): strip w, gaps s, grounds g
// wide. Exact conformal mapping of the three coplanar strips (Ghione and Naldi 1984):
// k = (a / b) sqrt((1 - b^2 / c^2) / (1 - a^2 / c^2)), a = w / 2, b = a + s, c = b + g, and
// Z = 30 pi K(k') / K(k).
inline double FreeCpw(double w, double s, double g)
{
    const double a = w / 2.0, b = a + s, c = b + g;
    const double k = (a / b) * std::sqrt((1.0 - b * b / (c * c)) / (1.0 - a * a / (c * c)));
    return 30.0 * kPi * KRatio(k);
}

// Zero-thickness coplanar line centred between planes b apart, grounds infinitely wide: strip w,
// gaps s. Each half-space between the line and a plane maps onto a parallel-plate capacitor with
// k = tanh(pi w / 2b) / tanh(pi (w + 2s) / 2b), so Z = 30 pi / sqrt(Er) K(k') / K(k).
inline double CoveredCpw(double w, double s, double b, double er)
{
    const double k = std::tanh(kPi * w / (2.0 * b)) / std::tanh(kPi * (w + 2.0 * s) / (2.0 * b));
    return 30.0 * kPi / std::sqrt(er) * KRatio(k);
}

}  // namespace trelvik::reference
