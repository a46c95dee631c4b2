#pragma once
// What the firmware tests expect of a flash of the compiled-in test image.
#include <QtTest>

#include "support/SimController.h"
#include "support/TestFirmware.h"

// The controller received the compiled-in test image from the load address,
// in a whole and a short block, then one end marker.
inline void verifyTestImageFlashed(const SimController& sim)
{
    const QList<SimController::FlashBlock> blocks = sim.flashBlocks();
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks.at(0).address, 0x80050000u);
    QCOMPARE(blocks.at(1).address, 0x80050100u);
    QCOMPARE(blocks.at(0).data + blocks.at(1).data, TestFirmware::data());
    QCOMPARE(sim.endMarkerCount(), 1);
}
