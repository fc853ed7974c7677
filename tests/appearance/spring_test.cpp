// Springs: sub-stepped and closed-form steps, the critically damped approach and
// the settle tests.
#include <gtest/gtest.h>
#include <math.h>
#include "qor_core/ui/ui_spring.h"

TEST(Springs, NonPositiveTimeChangesNothing) {
  for (f32 dt : {0.f, -0.1f}) {
    Spring s = {1, 5, 2, 300, 20};
    Spring before = s;
    spring_step(&s, dt);
    spring_step_exact(&s, dt);
    EXPECT_EQ(memcmp(&s, &before, sizeof(s)), 0);
    Spring2 s2 = {1, 2, 3, 4, 5, 6, 300, 20};
    Spring2 before2 = s2;
    spring2_step(&s2, dt);
    spring2_step_exact(&s2, dt);
    EXPECT_EQ(memcmp(&s2, &before2, sizeof(s2)), 0);
    SpringApproach a = {1, 5, 2, 300};
    SpringApproach before_a = a;
    spring_approach(&a, dt);
    EXPECT_EQ(memcmp(&a, &before_a, sizeof(a)), 0);
  }
}

TEST(Springs, SubStepsClampTheTimeStep) {
  Spring a = {0, 100, 0, 400, 30};
  Spring b = a;
  spring_step(&a, 0.2f);
  spring_step(&b, 0.05f);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.velocity, b.velocity);
  // Four sub-steps of semi-implicit Euler, computed by hand.
  f32 p = 0, v = 0, h = 0.0125f;
  for (int i = 0; i < 4; i += 1) {
    v += (-400.f * (p - 100.f) - 30.f * v) * h;
    p += v * h;
  }
  EXPECT_FLOAT_EQ(b.position, p);
  EXPECT_FLOAT_EQ(b.velocity, v);
  // The 2-D step treats each axis like the 1-D one.
  Spring2 s2 = {0, 10, 100, -50, 0, 3, 400, 30};
  spring2_step(&s2, 0.016f);
  Spring x = {0, 100, 0, 400, 30}, y = {10, -50, 3, 400, 30};
  spring_step(&x, 0.016f);
  spring_step(&y, 0.016f);
  EXPECT_EQ(s2.position_x, x.position);
  EXPECT_EQ(s2.velocity_y, y.velocity);
}

TEST(Springs, AtRestOnTargetStaysThere) {
  Spring s = {7, 7, 0, 500, 40};
  spring_step(&s, 0.016f);
  spring_step_exact(&s, 0.3f);
  EXPECT_EQ(s.position, 7.f);
  EXPECT_EQ(s.velocity, 0.f);
  SpringApproach a = {7, 7, 0, 500};
  spring_approach(&a, 0.016f);
  EXPECT_EQ(a.value, 7.f);
  EXPECT_EQ(a.velocity, 0.f);
}

TEST(Springs, ExactCriticalStepsNeverOvershoot) {
  struct Case { f32 stiffness, damping; };
  const Case cases[] = {{576, 48}, {900, 60}};
  for (const Case &c : cases) {
    Spring s = {0, 100, 0, c.stiffness, c.damping};
    f32 last = 0;
    for (int i = 0; i < 200; i += 1) {
      spring_step_exact(&s, 0.016f);
      EXPECT_LE(s.position, 100.f);
      EXPECT_GE(s.position, last);
      last = s.position;
    }
    EXPECT_NEAR(s.position, 100.f, 1e-3);
  }
}

TEST(Springs, ExactStepMatchesAnalyticSolutions) {
  // Undamped: x(t) = D cos(w t), w = sqrt(k).
  Spring s = {1, 0, 0, 100, 0};
  spring_step_exact(&s, 0.3f);
  EXPECT_NEAR(s.position, cos(10.0 * 0.3), 1e-6);
  EXPECT_NEAR(s.velocity, -10.0 * sin(10.0 * 0.3), 1e-5);
  // It keeps oscillating: one full period brings it back.
  Spring p = {1, 0, 0, 100, 0};
  spring_step_exact(&p, (f32)(2 * M_PI / 10));
  EXPECT_NEAR(p.position, 1.f, 1e-5);

  // Stepping twice equals stepping once over the sum (exact for any dt).
  struct Case { f32 k, d; };
  const Case cases[] = {{576, 48}, {300, 10}, {100, 60}};
  for (const Case &c : cases) {
    Spring a = {3, -2, 5, c.k, c.d}, b = a;
    spring_step_exact(&a, 0.05f);
    spring_step_exact(&a, 0.07f);
    spring_step_exact(&b, 0.12f);
    EXPECT_NEAR(a.position, b.position, 1e-4) << c.k << " " << c.d;
    EXPECT_NEAR(a.velocity, b.velocity, 1e-3) << c.k << " " << c.d;
  }
  // Over-damped: x(t) = c1 e^(r1 t) + c2 e^(r2 t) with r1 = -1, r2 = -9 for k=9, damping 10.
  Spring o = {1, 0, 0, 9, 10};
  spring_step_exact(&o, 0.5f);
  double c1 = 9.0 / 8.0, c2 = -1.0 / 8.0;
  EXPECT_NEAR(o.position, c1 * exp(-0.5) + c2 * exp(-4.5), 1e-6);
}

TEST(Springs, ExactStepClampsStiffnessAndDamping) {
  Spring low = {1, 0, 0, 0.5f, -3}, one = {1, 0, 0, 1, 0};
  spring_step_exact(&low, 0.4f);
  spring_step_exact(&one, 0.4f);
  EXPECT_EQ(low.position, one.position);
  EXPECT_EQ(low.velocity, one.velocity);
  EXPECT_EQ(low.stiffness, 0.5f);

  Spring2 zero = {0, 0, 10, 20, 0, 0, 0, 0};
  spring2_step_exact(&zero, 0.1f);
  Spring x = {0, 10, 0, 576, 48};
  spring_step_exact(&x, 0.1f);
  EXPECT_EQ(zero.position_x, x.position);
  EXPECT_EQ(zero.stiffness, 0.f);
  EXPECT_EQ(zero.damping, 0.f);
  EXPECT_EQ(zero.target_y, 20.f);
}

TEST(Springs, ApproachNeverCrossesAndEndsAtRest) {
  SpringApproach a = {0, 1, -50, 400};   // moving away: behaves as if at rest
  SpringApproach rest = {0, 1, 0, 400};
  spring_approach(&a, 0.016f);
  spring_approach(&rest, 0.016f);
  EXPECT_EQ(a.value, rest.value);
  EXPECT_EQ(a.velocity, rest.velocity);

  SpringApproach fast = {0, 1, 1e6f, 400};   // faster than critical: cut
  spring_approach(&fast, 0.5f);
  EXPECT_LE(fast.value, 1.f);

  SpringApproach s = {10, -5, 0, 900};
  int steps = 0;
  while (s.value != s.target && steps < 100000) {
    f32 before = s.value;
    spring_approach(&s, 0.1f);
    EXPECT_LE(s.value, before);
    EXPECT_GE(s.value, -5.f);
    steps += 1;
  }
  EXPECT_EQ(s.value, -5.f);
  EXPECT_EQ(s.velocity, 0.f);
  EXPECT_TRUE(spring_is_settled(&s, 0.001f));
}

TEST(Springs, SettleTestsAreStrict) {
  Spring s = {0.5f, 0, 0, 1, 1};
  EXPECT_FALSE(spring_is_settled(&s, 0.5f));
  s.position = 0.49f;
  EXPECT_TRUE(spring_is_settled(&s, 0.5f));
  s.velocity = -0.5f;
  EXPECT_FALSE(spring_is_settled(&s, 0.5f));
  Spring2 s2 = {0, 0, 0, 0.5f, 0, 0, 1, 1};
  EXPECT_FALSE(spring2_is_settled(&s2, 0.5f));
  s2.target_y = 0.4f;
  EXPECT_TRUE(spring2_is_settled(&s2, 0.5f));
  s2.velocity_x = 0.6f;
  EXPECT_FALSE(spring2_is_settled(&s2, 0.5f));
}

// A caller that stops stepping once the spring is within the measure finds it at its
// target at rest, whatever the frames' length (the viewer's and the card's fades).
TEST(Springs, StepToRestEndsExactlyOnTheTarget) {
  const f32 frame_lengths[] = {1 / 144.0f, 1 / 60.0f, 0.033f, 0.1f, 0.37f, 1.0f};
  for (f32 dt : frame_lengths) {
    Spring s = {0, 1, 0, 320, 26};
    u32 frames = 0;
    while (!spring_is_settled(&s, 0.005f) && frames < 10000) {
      spring_step_to_rest(&s, dt, 0.005f);
      frames += 1;
    }
    EXPECT_EQ(s.position, 1.0f) << dt;
    EXPECT_EQ(s.velocity, 0.0f) << dt;
  }
}
