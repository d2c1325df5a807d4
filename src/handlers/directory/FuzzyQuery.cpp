/*
 * Builds the phone book query from a fixed table of entry costs, after the mask has removed fields
 * from it.
 */
#include "handlers/directory/FuzzyQuery.h"

namespace vantorel {

PhonebookFuzzyQuery makePhonebookFuzzyQuery(const std::string& searchText, bool caseSensitive,
                                            int fieldMask) {
    PhonebookFuzzyQuery::Weights weights{0, 0, 0, 3000, 4000, 2000, 100};
    for (std::size_t field = 0; field < weights.size(); ++field) {
        if ((fieldMask & (1 << field)) == 0) {
            // Empty rather than 0, as a field of weight 0 is still searched, at no cost: mask 5
            // keeps fields 0 and 2.
            weights[field].reset();
        }
    }
    return PhonebookFuzzyQuery(searchText, caseSensitive, weights);
}

} // namespace vantorel
