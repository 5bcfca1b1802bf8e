// Starting a program detached, with an argument vector of the caller's own and without a shell.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quillmark-process-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_record = m_folder + "/record";
        setenv("QUILLMARK_STUB_RECORD", m_record.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUILLMARK_STUB_RECORD");
        std::remove(m_record.c_str());
        std::remove((m_folder + "/fifo").c_str());
        std::remove((m_folder + "/plain").c_str());
        rmdir(m_folder.c_str());
    }
    // What the stub wrote, once it has; empty when it never did.
    std::string Record() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (access(m_record.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(m_record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_folder;
    std::string m_record;
};

TEST_F(ProcessTest, TheChildGetsExactlyTheArgumentVectorAndNoDescriptors) {
    // A descriptor left open across exec by mistake must still not reach the tool.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ASSERT_TRUE(StartDetachedProcess(QUILLMARK_TOOL_STUB, {"New.MSF"}));
    close(leaky);
    EXPECT_EQ(Record(), "argc=1\nNew.MSF\ninherited=0\n");
}

TEST_F(ProcessTest, ArgumentsTravelAsTheyStandWithoutAShell) {
    ASSERT_TRUE(StartDetachedProcess(QUILLMARK_TOOL_STUB, {"tool", "a b;c", "$(x)", "*"}));
    EXPECT_EQ(Record(), "argc=4\ntool\na b;c\n$(x)\n*\ninherited=0\n");
}

TEST_F(ProcessTest, WhatCannotBeStartedIsReportedAsSuch) {
    EXPECT_FALSE(StartDetachedProcess("", {"x"}));
    EXPECT_FALSE(StartDetachedProcess((m_folder + "/missing").c_str(), {"x"}));
    EXPECT_FALSE(StartDetachedProcess(m_folder.c_str(), {"x"}));
    // A relative name is not looked up in PATH.
    EXPECT_FALSE(StartDetachedProcess("true", {"true"}));
}

TEST_F(ProcessTest, OnlyARegularFileCountsAsOne) {
    const std::string plain = m_folder + "/plain";
    std::ofstream(plain) << "x";
    const std::string fifo = m_folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(IsRegularFile(plain.c_str()));
    EXPECT_FALSE(IsRegularFile(fifo.c_str()));
    EXPECT_FALSE(IsRegularFile(m_folder.c_str()));
    EXPECT_FALSE(IsRegularFile((m_folder + "/missing").c_str()));
    EXPECT_FALSE(IsRegularFile(""));
}

} // namespace
