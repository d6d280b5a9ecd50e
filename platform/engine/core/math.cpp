/*
 * Builds unit quaternions from angles or raw components and turns vectors with them. Rotate relies
 * on unit length, which FromComponents restores by scaling.
 */
#include "engine/core/math.h"

namespace engine {

Quaternion Quaternion::Euler(float x_deg, float y_deg, float z_deg) {
    // Half of pi/180, since a quaternion holds the sine and cosine of half the angle: 90 degrees
    // gives about 0.7071 for both.
    constexpr float kHalfRad = 3.14159265358979f / 360.0f;
    const float cx = std::cos(x_deg * kHalfRad), sx = std::sin(x_deg * kHalfRad);
    const float cy = std::cos(y_deg * kHalfRad), sy = std::sin(y_deg * kHalfRad);
    const float cz = std::cos(z_deg * kHalfRad), sz = std::sin(z_deg * kHalfRad);
    const Quaternion qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
    return qy * qx * qz;
}

Quaternion Quaternion::FromComponents(float x_, float y_, float z_, float w_) {
    // In doubles, so that large components do not overflow the sum of squares.
    const double dx = x_, dy = y_, dz = z_, dw = w_;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
    if (!std::isfinite(length) || length < 1e-12) return identity();
    return {static_cast<float>(dx / length), static_cast<float>(dy / length),
            static_cast<float>(dz / length), static_cast<float>(dw / length)};
}

Vector3 Quaternion::Rotate(Vector3 v) const {
    const Quaternion p{v.x, v.y, v.z, 0};
    // The conjugate is the inverse only at unit length; otherwise the result is scaled too.
    const Quaternion inv{-x, -y, -z, w};
    const Quaternion r = (*this) * p * inv;
    return {r.x, r.y, r.z};
}

}  // namespace engine
