/*
 * Spells the version number out in two independent string macros; change both together.
 */
#pragma once

#define MEVIX_VERSION_STRING "Mevix 0.1.0"
#define MEVIX_VERSION_NUMBER "0.1.0"
