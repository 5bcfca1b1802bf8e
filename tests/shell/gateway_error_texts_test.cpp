/*
 * Checks the text of all 256 one-byte gateway error codes. The data method makes one row per code
 * from a table of the codes that have a text, and the test method runs once per row, comparing
 * GetString() with the text expected. It opens no window, so a main without a GUI is enough.
 */
#include "shell/gateway_error_texts.h"

#include <QMap>
#include <QtTest>

class GatewayErrorTextsTest : public QObject {
    Q_OBJECT

private slots:
    void everyCode_data() {
        const QMap<int, QString> fixed = {
            {0x00, "No Error"},
            {0x80, "Unknown Error"},
            {0x81, "Improperly Formatted Command"},
            {0x82, "Protocol Mismatch"},
            {0x83, "Invalid Opcode in Command"},
            {0x84, "Invalid Parameter in Command"},
            {0x85, "Invalid Controller ID in Command"},
            {0x86, "Inactive Controller ID in Command"},
            {0x87, "Subnet Select Failure"},
            {0x88, "Subnet ACK Failure"},
            {0x89, "Subnet Packet Malformed"},
            {0x8A, "Subnet Timeout"},
            {0x8B, "Invalid Subnet Response Checksum"},
            {0x8C, "Subnet Device Conflict Detected"},
            {0x8D, "Buffer Overflow"},
            {0x8E, "Unknown Error"},
            {0x8F, "Protocol Mismatch"},
            {0x90, "Internal Update Error"},
            {0x91, "Internal Update CRC Error"},
            {0x92, "Quadrel mode Disabled"},
            {0x93, "Node ID Mismatch in Command"},
            {0x94, "CRC Error"},
            {0x95, "Protocol Error"},
        };
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // value() gives an empty QString for a code that is not in the table, so 0x01 to 0x7F and
        // 0x96 to 0xFF are expected to have no text.
        for (int code = 0; code <= 0xFF; ++code)
            QTest::addRow("0x%02X", code) << code << fixed.value(code);
    }
    void everyCode() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(QString::fromLatin1(GatewayErrorText(u8(code)).GetString()), text);
    }
};

QTEST_GUILESS_MAIN(GatewayErrorTextsTest)
#include "gateway_error_texts_test.moc"
