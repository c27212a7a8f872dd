#pragma once

// The board's telephone number, the same in the scroll text and on the end screen: Gothenburg,
// Sweden. String literals, so that each text can be put together at compile time.
#define BOARD_COUNTRY_CODE "46"
#define BOARD_TRUNK_PREFIX "0"
#define BOARD_AREA_CODE "31"
#define BOARD_SUBSCRIBER_NUMBER "709352"
