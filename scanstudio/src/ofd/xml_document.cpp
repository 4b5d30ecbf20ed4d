/*
 * Builds XML documents in memory with RapidXML and prints each one to a new file. Each
 * CXmlReader's pool draws its blocks from malloc and free. The Xml_ helpers copy every name and
 * value into the pool of the node's document, so callers' strings may go away once a helper
 * returns.
 */
#include "xml_document.h"

#include "file_routines.h"
#include "utils.h"

#include <rapidxml/rapidxml_print.hpp>

#include <unistd.h>

#include <cstdlib>
#include <iterator>

namespace XML {

namespace {

void* pool_alloc(std::size_t size) { return std::malloc(size); }
void pool_free(void* block) { std::free(block); }

char* pool_copy(Document& document, const std::string& text)
{
    // The length counts the terminating zero, so the copy stays a zero-ended string.
    return document.allocate_string(text.c_str(), text.size() + 1);
}

Document& document_of(Node* node) { return *node->document(); }

}  // namespace

CXmlReader::CXmlReader() { document_.set_allocator(pool_alloc, pool_free); }

bool CXmlReader::WriteToFile(int folder, const std::string& name, int flags)
{
    std::string text;
    rapidxml::print(std::back_inserter(text), document_, flags);
    // The text is printed before the file is made. Write errors and a failed close both give
    // false.
    const int fd = helper::create_file_at(folder, name);
    if (fd < 0)
        return false;
    const bool written = helper::write_all(fd, text.data(), text.size());
    return close(fd) == 0 && written;
}

Node* Xml_CreateDocument(Document& document, const char* root, const char* encoding, const char* version)
{
    // clear() frees the pool, so nodes from an earlier build of this document must not be used
    // afterwards.
    document.clear();
    Node* declaration = document.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(document.allocate_attribute("version", pool_copy(document, version)));
    declaration->append_attribute(document.allocate_attribute("encoding", pool_copy(document, encoding)));
    document.append_node(declaration);
    Node* element = document.allocate_node(rapidxml::node_element, pool_copy(document, root));
    document.append_node(element);
    return element;
}

Node* Xml_AppendNode(Node* parent, const char* name, const std::string& value)
{
    if (parent == nullptr)
        return nullptr;
    Document& document = document_of(parent);
    Node* child = document.allocate_node(rapidxml::node_element, pool_copy(document, name),
                                         pool_copy(document, value));
    parent->append_node(child);
    return child;
}

void Xml_AppendAttribute(Node* node, const char* name, const std::string& value)
{
    if (node == nullptr)
        return;
    Document& document = document_of(node);
    node->append_attribute(document.allocate_attribute(pool_copy(document, name), pool_copy(document, value)));
}

}  // namespace XML
