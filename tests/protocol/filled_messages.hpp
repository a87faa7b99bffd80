// Messages with a non-default value in every field, built twice: as libprotobuf messages through
// reflection and as our records, from the same value functions.
#pragma once

#include <google/protobuf/message.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillet::testing {

// A new libprotobuf message of quillet.v1.<name>, every field filled from the salt.
std::unique_ptr<google::protobuf::Message> filled_proto(const std::string& name, int salt = 1);

// An empty libprotobuf message of quillet.v1.<name>.
std::unique_ptr<google::protobuf::Message> empty_proto(const std::string& name);

// Per request type name: our request filled like filled_proto(name), encoded.
const std::map<std::string, std::function<std::string()>>& encoded_filled_requests();

// Per response type name: checks that our reader gives our filled record for
// filled_proto(name)'s bytes (records gtest failures).
const std::map<std::string, std::function<void()>>& filled_response_checks();

// Outcome of reading the same bytes with our reader and with libprotobuf.
enum class ReadAgreement { BothRead, BothFailed, OnlyOursFailed, OnlyOursRead, Differ };

struct ReadComparison {
    ReadAgreement agreement;
    std::string our_error;  // when ours failed
};

// Per response type name: reads bytes with ours and with libprotobuf; when both read, compares
// ours with our reading of libprotobuf's re-serialization.
const std::map<std::string, std::function<ReadComparison(const std::string&)>>&
response_differentials();

}  // namespace quillet::testing
