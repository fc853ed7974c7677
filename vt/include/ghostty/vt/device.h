/* ghostty/vt/device.h: device attributes (160 bytes) and colour scheme answers. */
#ifndef GHOSTTY_VT_DEVICE_H
#define GHOSTTY_VT_DEVICE_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_COLOR_SCHEME_LIGHT = 0,
  GHOSTTY_COLOR_SCHEME_DARK = 1,
  GHOSTTY_COLOR_SCHEME_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyColorScheme;

/* DA1: CSI ? level ; features... c */
typedef struct {
  uint16_t conformance_level;
  uint16_t features[64];
  size_t num_features;
} GhosttyDeviceAttributesPrimary;

/* DA2: CSI > type ; firmware ; cartridge c */
typedef struct {
  uint16_t device_type;
  uint16_t firmware_version;
  uint16_t rom_cartridge;
} GhosttyDeviceAttributesSecondary;

/* DA3: DCS ! | unit-id ST */
typedef struct {
  uint32_t unit_id;
} GhosttyDeviceAttributesTertiary;

typedef struct {
  GhosttyDeviceAttributesPrimary primary;
  GhosttyDeviceAttributesSecondary secondary;
  GhosttyDeviceAttributesTertiary tertiary;
} GhosttyDeviceAttributes;

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_DEVICE_H */
