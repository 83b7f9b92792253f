#!/usr/bin/env bash
# Small documents against the schema: those the import reads without losing anything validate;
# those it would read otherwise than written (a misspelt or repeated element, an attribute, a word
# outside its table, a flag other than 0 or 1, a number that stops early, wraps or overflows, text
# where a group belongs) fail, each with xmllint's validity status and the message that names
# the fault, so that a row cannot pass by failing for another reason.
#   document_table.sh XMLLINT SCHEMA
set -u
xmllint=$1 schema=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A document holding CONTENT below its root, or the section CONTENT.
in_root() { printf '<orvane_configuration><orvane_version>6.0.0</orvane_version>%s</orvane_configuration>' "$1"; }
in_section() { in_root "<cloudscan>$1</cloudscan>"; }

# validate DOCUMENT: xmllint's status; its messages are left in $scratch/messages.
validate() {
  printf '%s' "$1" >"$scratch/document.xml"
  "$xmllint" --noout --schema "$schema" "$scratch/document.xml" 2>"$scratch/messages" >/dev/null
}

accept() {
  local name=$1 document=$2
  validate "$document"
  local status=$?
  [ "$status" -eq 0 ] && return
  echo "FAIL (refused, status $status): $name"
  cat "$scratch/messages"
  failures=$((failures + 1))
}

# reject NAME DOCUMENT MESSAGE: the document fails validation (status 3, not a parse or schema
# error) with a message holding MESSAGE.
reject() {
  local name=$1 document=$2 message=$3
  validate "$document"
  local status=$?
  [ "$status" -eq 3 ] && grep -qF -- "$message" "$scratch/messages" && return
  echo "FAIL (status $status, expected 3 with \"$message\"): $name"
  cat "$scratch/messages"
  failures=$((failures + 1))
}

name_260=$(printf 'n%.0s' {1..260})
name_261=${name_260}n

# Read as written.
accept "an empty section" "$(in_section '')"
accept "a section with one setting" "$(in_section '<detect_level>3</detect_level>')"
accept "empty groups" "$(in_section '<when/><remediation/><submit_by_extensions/><exceptions/>')"
accept "every number form the import reads as written" "$(in_section \
  '<notification_type>0x2</notification_type><detect_level>0x1A</detect_level>
   <response_timeout>4294967295</response_timeout>
   <when><executables_on_removable_media>007</executables_on_removable_media>
   <web_downloads>0x0FFFFFFFF</web_downloads></when>')"
accept "remediation words in upper case" "$(in_section '<remediation><action>ALERT</action><on_error>Block</on_error></remediation>')"
accept "remediation words capitalised" "$(in_section '<remediation><action>Quarantine</action><on_error>ALLOW</on_error></remediation>')"
accept "blanks around plain text, which the parser trims" "$(in_section '<type> cloud </type>')"
accept "a value as a CDATA section, and comments between elements" \
  "$(in_section '<!-- level --><detect_level><![CDATA[3]]></detect_level><!-- end -->')"
accept "the empty lists the export writes" "$(in_section \
  '<submit_by_extensions><custom_extensions></custom_extensions></submit_by_extensions>
   <exceptions><trusted_sources/><folders><folder><![CDATA[]]></folder></folders>
   <files><file><![CDATA[]]></file></files></exceptions>')"
accept "names of 260 characters" "$(in_section "<exceptions><trusted_sources><trusted_source>
   <display_name>$name_260</display_name><signing_cert><common_name>$name_260</common_name>
   </signing_cert></trusted_source></trusted_sources></exceptions>")"
accept "the legacy placement" \
  "$(in_root '<antivirus><real_time_protection><cloudscan><type>cloud</type></cloudscan></real_time_protection></antivirus>')"
accept "anything outside the section" \
  "$(in_root '<firewall mode="x">text<rule port="1"/><enabled>yes</enabled></firewall><cloudscan/>')"

# Read otherwise than written.
reject "a misspelt element" "$(in_section '<detect_levle>3</detect_levle>')" \
  "Element 'detect_levle': This element is not expected."
reject "a misspelt element in a group" "$(in_section '<when><web_download>1</web_download></when>')" \
  "Element 'web_download': This element is not expected."
reject "an element name in another case" "$(in_section '<TYPE>cloud</TYPE>')" \
  "Element 'TYPE': This element is not expected."
reject "a second element of a name" "$(in_section '<type>cloud</type><type>appliance</type>')" \
  "Element 'type': This element is not expected."
reject "an element out of the export's order" "$(in_section '<type>cloud</type><detect_level>3</detect_level>')" \
  "Element 'detect_level': This element is not expected."
reject "an attribute on the section" "$(in_root '<cloudscan version="old"/>')" \
  "attribute 'version': The attribute 'version' is not allowed."
reject "an attribute on a value" "$(in_section '<type kind="x">cloud</type>')" \
  "attribute 'kind': The attribute 'kind' is not allowed."
reject "a type word in another case" "$(in_section '<type>Cloud</type>')" \
  "Element 'type': [facet 'enumeration'] The value 'Cloud'"
reject "an action word outside its table" "$(in_section '<remediation><action>block</action></remediation>')" \
  "Element 'action': [facet 'pattern'] The value 'block'"
reject "an on_error word outside its table" "$(in_section '<remediation><on_error>deny</on_error></remediation>')" \
  "Element 'on_error': [facet 'pattern'] The value 'deny'"
reject "enabled 2" "$(in_section '<enabled>2</enabled>')" \
  "Element 'enabled': [facet 'enumeration'] The value '2'"
reject "a flag written as a word" "$(in_section '<submit_by_extensions><enabled>true</enabled></submit_by_extensions>')" \
  "Element 'enabled': [facet 'enumeration'] The value 'true'"
reject "an empty flag" "$(in_section '<submit_by_extensions><use_custom_extensions/></submit_by_extensions>')" \
  "Element 'use_custom_extensions': [facet 'enumeration'] The value ''"
reject "a number that stops at a letter" "$(in_section '<detect_level>12abc</detect_level>')" \
  "Element 'detect_level': '12abc' is not a valid value"
reject "an upper-case hexadecimal prefix" "$(in_section '<response_timeout>0X1A</response_timeout>')" \
  "Element 'response_timeout': '0X1A' is not a valid value"
reject "a negative number" "$(in_section '<when><email_downloads>-1</email_downloads></when>')" \
  "Element 'email_downloads': '-1' is not a valid value"
reject "a number above 32 bits" "$(in_section '<detect_level>4294967296</detect_level>')" \
  "Element 'detect_level': '4294967296' is not a valid value"
reject "a hexadecimal number above 32 bits" "$(in_section '<detect_level>0x100000000</detect_level>')" \
  "Element 'detect_level': '0x100000000' is not a valid value"
reject "an empty number" "$(in_section '<exceptions><exclude_files_and_folders/></exceptions>')" \
  "Element 'exclude_files_and_folders': '' is not a valid value"
reject "a notification type above 2" "$(in_section '<notification_type>3</notification_type>')" \
  "Element 'notification_type': '3' is not a valid value"
reject "an element inside a value" "$(in_section '<detect_level>3<level/></detect_level>')" \
  "Element 'detect_level': Element content is not allowed"
reject "text where a group belongs" "$(in_section '<when>1</when>')" \
  "Element 'when': Character content other than whitespace is not allowed"
reject "text beside the items of a list" "$(in_section '<exceptions><folders>C:\Data<folder>D:\</folder></folders></exceptions>')" \
  "Element 'folders': Character content other than whitespace is not allowed"
reject "another element among the folders" "$(in_section '<exceptions><folders><path>C:\Data</path></folders></exceptions>')" \
  "Element 'path': This element is not expected."
reject "a display name the import cuts" "$(in_section "<exceptions><trusted_sources><trusted_source>
   <display_name>$name_261</display_name></trusted_source></trusted_sources></exceptions>")" \
  "Element 'display_name': [facet 'maxLength']"
reject "a fault in a section at the legacy place" \
  "$(in_root '<antivirus><real_time_protection><cloudscan><type>x</type></cloudscan></real_time_protection></antivirus>')" \
  "Element 'type': [facet 'enumeration'] The value 'x'"
reject "a second section below the root" "$(in_root '<cloudscan/><firewall/><cloudscan/>')" \
  "Duplicate key-sequence ['cloudscan'] in unique identity-constraint 'one_cloudscan_section_below_the_root'"
reject "a root other than the product's" "<configuration><cloudscan/></configuration>" \
  "Element 'configuration': No matching global declaration available for the validation root."

[ "$failures" -eq 0 ]
