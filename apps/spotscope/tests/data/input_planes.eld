! planes of a test crystal
camera_constant 2.0
angular_tolerance 1.5
reciprocal_length_tolerance 0.004
max_unindexed 3
reciprocal_bases
2.5 3.1 90 0 C ! centred zone
0.30 0.40 75.0 5.0 P
0.20 0.50 80.0
0.20 0.45 70.0
0.50 0.60 65.0 12.0 L
end_reciprocal_bases
