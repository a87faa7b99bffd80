// Our codec against libprotobuf on every message of the service, and our table against the schema.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "filled_messages.hpp"
#include "quillet/protocol/service.hpp"
#include "wire.hpp"

namespace quillet {
namespace {

namespace pb = google::protobuf;
using testing::to_hex;

// Compares the operation table and the codec with the generated protobuf schema. The first test
// pairs table entries with service methods by position. The other two walk the same table and use
// its type names to look up closures in the shared case maps, so an operation whose message has no
// case fails there.
TEST(CrossCheck, ServiceTableMatchesTheSchema) {
    testing::empty_proto("Torrent");  // links the generated descriptors
    const pb::ServiceDescriptor* service =
        pb::DescriptorPool::generated_pool()->FindServiceByName(std::string(kServiceName));
    ASSERT_NE(service, nullptr);
    // Fatal, because the loop below indexes kOperations by the schema's method number.
    ASSERT_EQ(service->method_count(), static_cast<int>(kOperationCount));
    for (int i = 0; i < service->method_count(); ++i) {
        const pb::MethodDescriptor* method = service->method(i);
        // Pairing is by index, so the table has to keep the order in which the schema declares its
        // methods.
        const OperationInfo& op = kOperations[i];
        EXPECT_EQ(op.name, method->name());
        EXPECT_EQ(op.path, "/" + service->full_name() + "/" + method->name());
        EXPECT_EQ(op.request_type, method->input_type()->name()) << op.name;
        EXPECT_EQ(op.response_type, method->output_type()->name()) << op.name;
        EXPECT_FALSE(method->client_streaming() || method->server_streaming());
    }
}

TEST(CrossCheck, EveryRequestEncodesAsLibprotobufDoes) {
    const auto& requests = testing::encoded_filled_requests();
    for (const OperationInfo& op : kOperations) {
        const std::string name(op.request_type);
        auto found = requests.find(name);
        ASSERT_NE(found, requests.end()) << "no cross-check for " << name;
        const std::string ours = found->second();
        const auto filled = testing::filled_proto(name);
        // An exact byte match also pins field order and omitted defaults, which the parsed
        // comparison below would not notice.
        EXPECT_EQ(to_hex(ours), to_hex(filled->SerializeAsString())) << name;

        const auto parsed = testing::empty_proto(name);
        ASSERT_TRUE(parsed->ParseFromString(ours)) << name;
        EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*parsed, *filled))
            << name << "\n"
            << parsed->DebugString();
    }
}

TEST(CrossCheck, EveryResponseReadsAsLibprotobufWroteIt) {
    const auto& responses = testing::filled_response_checks();
    for (const OperationInfo& op : kOperations) {
        auto found = responses.find(std::string(op.response_type));
        ASSERT_NE(found, responses.end()) << "no cross-check for " << op.response_type;
        // The closure reports its own failures, and a fatal one leaves only the closure, so later
        // operations still run.
        found->second();
    }
}

}  // namespace
}  // namespace quillet
